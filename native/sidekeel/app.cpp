// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::init(py::object self, py::object start_open, py::object initial_action) {
  (void)self;
  (void)start_open;
  (void)initial_action;
  not_built("__init__");
}

py::object app::_refresh_active_doc_once(py::object self) {
  (void)self;
  not_built("_refresh_active_doc_once");
}

}  // namespace orvela::sidekeel
