// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object dialog::init(py::object self, py::object master) {
  (void)self;
  (void)master;
  not_built("__init__");
}

py::object dialog::_on_preset(py::object self, py::object key) {
  (void)self;
  (void)key;
  not_built("_on_preset");
}

py::object dialog::_paste_key(py::object self) {
  (void)self;
  not_built("_paste_key");
}

py::object dialog::_save(py::object self) {
  (void)self;
  not_built("_save");
}

}  // namespace orvela::sidekeel
