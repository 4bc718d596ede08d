// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::_sync_with_kompas_loop(py::object self) {
  (void)self;
  not_built("_sync_with_kompas_loop");
}

py::object app::_position_windows(py::object self) {
  (void)self;
  not_built("_position_windows");
}

py::object app::toggle_chat(py::object self) {
  (void)self;
  not_built("toggle_chat");
}

py::object app::open_chat(py::object self) {
  (void)self;
  not_built("open_chat");
}

py::object app::close_chat(py::object self) {
  (void)self;
  not_built("close_chat");
}

py::object app::_start_splitter_resize(py::object self, py::object event) {
  (void)self;
  (void)event;
  not_built("_start_splitter_resize");
}

py::object app::_do_splitter_resize(py::object self, py::object event) {
  (void)self;
  (void)event;
  not_built("_do_splitter_resize");
}

py::object app::_end_splitter_resize(py::object self, py::object _event) {
  (void)self;
  (void)_event;
  not_built("_end_splitter_resize");
}

}  // namespace orvela::sidekeel
