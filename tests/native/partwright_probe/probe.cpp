// SPDX-License-Identifier: MIT
// Module _partwright_probe (tests only): the part-modelling state's writer of contour warnings.
#include <pybind11/pybind11.h>

#include <string>

#include "partwright/module_state.h"

namespace py = pybind11;

PYBIND11_MODULE(_partwright_probe, m) {
  m.def("set_sketch_contour_warning", &orvela::partwright::set_sketch_contour_warning, py::arg("doc_key"),
        py::arg("sketch_name"), py::arg("warning"));
  m.def("remove_sketch_contour_warning", &orvela::partwright::remove_sketch_contour_warning, py::arg("sketch_name"));
}
