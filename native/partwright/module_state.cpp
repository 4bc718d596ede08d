// SPDX-License-Identifier: MIT
// The two dictionaries of the part-modelling module's state.
#include "partwright/module_state.h"

namespace orvela::partwright {

namespace {

// Created under the GIL on first use and never released: the dictionaries must outlive every module
// that holds them, and releasing Python objects after the interpreter has gone is not allowed.
pybind11::dict process_dict(PyObject*& slot) {
  if (!slot) {
    slot = PyDict_New();
    if (!slot) throw pybind11::error_already_set();
  }
  return pybind11::reinterpret_borrow<pybind11::dict>(slot);
}

PyObject* g_feature_layout_registry = nullptr;
PyObject* g_sketch_contour_warnings = nullptr;

}  // namespace

pybind11::dict feature_layout_registry() { return process_dict(g_feature_layout_registry); }
pybind11::dict sketch_contour_warnings() { return process_dict(g_sketch_contour_warnings); }

}  // namespace orvela::partwright
