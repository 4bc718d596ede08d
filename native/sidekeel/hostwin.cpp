// SPDX-License-Identifier: MIT
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"

namespace orvela::sidekeel {

py::object _find_kompas_hwnd_fast() {
  not_built("_find_kompas_hwnd_fast");
}

py::object _get_window_rect(py::object hwnd) {
  (void)hwnd;
  not_built("_get_window_rect");
}

py::object _get_kompas_workspace_rect(py::object khwnd) {
  (void)khwnd;
  not_built("_get_kompas_workspace_rect");
}

py::object _set_win32_owner(py::object child_tk, py::object owner_hwnd) {
  (void)child_tk;
  (void)owner_hwnd;
  not_built("_set_win32_owner");
}

}  // namespace orvela::sidekeel
