// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::update_header_badges(py::object self) {
  (void)self;
  not_built("update_header_badges");
}

py::object app::_toggle_execution_mode(py::object self) {
  (void)self;
  not_built("_toggle_execution_mode");
}

py::object app::_open_settings(py::object self) {
  (void)self;
  not_built("_open_settings");
}

py::object app::_reset_chat(py::object self) {
  (void)self;
  not_built("_reset_chat");
}

py::object app::_on_enter(py::object self, py::object event) {
  (void)self;
  (void)event;
  not_built("_on_enter");
}

py::object app::send_prompt(py::object self) {
  (void)self;
  not_built("send_prompt");
}

py::object app::_on_stop_or_continue(py::object self) {
  (void)self;
  not_built("_on_stop_or_continue");
}

py::object app::_set_aux_action_button(py::object self, py::object mode) {
  (void)self;
  (void)mode;
  not_built("_set_aux_action_button");
}

}  // namespace orvela::sidekeel
