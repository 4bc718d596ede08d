// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::_scroll_bottom(py::object self) {
  (void)self;
  not_built("_scroll_bottom");
}

py::object app::_add_chat_card(py::object self, py::object title, py::object body, py::object accent) {
  (void)self;
  (void)title;
  (void)body;
  (void)accent;
  not_built("_add_chat_card");
}

py::object app::_add_step_row(py::object self, py::object step_idx, py::object summary) {
  (void)self;
  (void)step_idx;
  (void)summary;
  not_built("_add_step_row");
}

}  // namespace orvela::sidekeel
