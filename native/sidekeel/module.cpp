// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include <string>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::module_ panel_module() { return py::module_::import("orvela.sidekeel"); }

py::object module_attr(const char* name) { return panel_module().attr(name); }

void not_built(const char* name) {
  PyErr_SetString(PyExc_NotImplementedError, (std::string("sidekeel: ") + name + " is not built yet").c_str());
  throw py::error_already_set();
}

}  // namespace orvela::sidekeel
