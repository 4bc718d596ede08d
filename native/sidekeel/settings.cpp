// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object _load_settings() {
  not_built("_load_settings");
}

py::object _save_settings(py::object data) {
  (void)data;
  not_built("_save_settings");
}

}  // namespace orvela::sidekeel
