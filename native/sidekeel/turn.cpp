// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::_execute_agent_turn(py::object self, py::object prompt, py::object drawing_path, py::object user_label, py::object override_drawing_img) {
  (void)self;
  (void)prompt;
  (void)drawing_path;
  (void)user_label;
  (void)override_drawing_img;
  not_built("_execute_agent_turn");
}

}  // namespace orvela::sidekeel
