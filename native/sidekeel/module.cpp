// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

// Once the module is loaded, this import only looks it up in sys.modules.
py::module_ panel_module() { return py::module_::import("orvela.sidekeel"); }

// Needs the GIL; a missing name throws AttributeError as error_already_set.
py::object module_attr(const char* name) { return panel_module().attr(name); }

}  // namespace orvela::sidekeel
