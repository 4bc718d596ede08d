// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object _focus_or_toggle_existing(py::object open_dock) {
  (void)open_dock;
  not_built("_focus_or_toggle_existing");
}

py::object _launch_web_ui() {
  not_built("_launch_web_ui");
}

py::object main() {
  not_built("main");
}

py::object app::run(py::object self) {
  (void)self;
  not_built("run");
}

}  // namespace orvela::sidekeel
