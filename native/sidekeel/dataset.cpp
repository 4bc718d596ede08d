// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object app::save_to_dataset(py::object self) {
  (void)self;
  not_built("save_to_dataset");
}

}  // namespace orvela::sidekeel
