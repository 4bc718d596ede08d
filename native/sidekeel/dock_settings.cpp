// SPDX-License-Identifier: MIT
#include "sidekeel/dock_settings.h"

#include "tooling/py_numbers.h"

namespace orvela::sidekeel {

int64_t setting_int_or(py::handle settings, const char* key, int64_t fallback) {
  py::object value = settings.attr("get")(key, fallback);
  try {
    return pytool::py_int_saturating(value);
  } catch (py::error_already_set& e) {
    // int()'s own refusals: a text that is no whole number or a float nan (ValueError), a list or none
    // (TypeError), a float infinity (OverflowError).
    if (e.matches(PyExc_TypeError) || e.matches(PyExc_ValueError) || e.matches(PyExc_OverflowError))
      return fallback;
    throw;
  }
}

}  // namespace orvela::sidekeel
