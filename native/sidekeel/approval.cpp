// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::_show_approval_card_sync(py::object self, py::object tool_name, py::object args, py::object summary_ru) {
  (void)self;
  (void)tool_name;
  (void)args;
  (void)summary_ru;
  not_built("_show_approval_card_sync");
}

py::object app::_resolve_approval(py::object self, py::object decision) {
  (void)self;
  (void)decision;
  not_built("_resolve_approval");
}

}  // namespace orvela::sidekeel
