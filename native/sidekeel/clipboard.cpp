// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object _install_ru_clipboard_bindings(py::object root) {
  (void)root;
  not_built("_install_ru_clipboard_bindings");
}

}  // namespace orvela::sidekeel
