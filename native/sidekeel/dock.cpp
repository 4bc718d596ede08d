// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::_build_dock_panel(py::object self) {
  (void)self;
  not_built("_build_dock_panel");
}

py::object app::_make_flat_tool_btn(py::object self, py::object parent, py::object text, py::object cmd) {
  (void)self;
  (void)parent;
  (void)text;
  (void)cmd;
  not_built("_make_flat_tool_btn");
}

py::object app::_on_mousewheel(py::object self, py::object event) {
  (void)self;
  (void)event;
  not_built("_on_mousewheel");
}

}  // namespace orvela::sidekeel
