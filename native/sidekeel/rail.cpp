// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::_build_rail_button(py::object self) {
  (void)self;
  not_built("_build_rail_button");
}

py::object app::_draw_rail_icon(py::object self, py::object hover) {
  (void)self;
  (void)hover;
  not_built("_draw_rail_icon");
}

py::object app::_set_rail_preset(py::object self, py::object preset) {
  (void)self;
  (void)preset;
  not_built("_set_rail_preset");
}

py::object app::_on_rail_rpress(py::object self, py::object event) {
  (void)self;
  (void)event;
  not_built("_on_rail_rpress");
}

py::object app::_on_rail_rmotion(py::object self, py::object event) {
  (void)self;
  (void)event;
  not_built("_on_rail_rmotion");
}

py::object app::_on_rail_rrelease(py::object self, py::object event) {
  (void)self;
  (void)event;
  not_built("_on_rail_rrelease");
}

}  // namespace orvela::sidekeel
