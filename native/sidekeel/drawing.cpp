// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::_refresh_active_doc_badge_loop(py::object self) {
  (void)self;
  not_built("_refresh_active_doc_badge_loop");
}

py::object app::_refresh_active_doc_from_title(py::object self) {
  (void)self;
  not_built("_refresh_active_doc_from_title");
}

py::object app::pick_drawing_file(py::object self) {
  (void)self;
  not_built("pick_drawing_file");
}

py::object app::build_from_active_kompas_drawing(py::object self) {
  (void)self;
  not_built("build_from_active_kompas_drawing");
}

}  // namespace orvela::sidekeel
