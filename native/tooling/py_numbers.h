// SPDX-License-Identifier: MIT
// Python's int() for C++ that keeps the result in 64 bits. Python's int has no limit; every caller here
// clamps far below int64's range, so a value beyond it saturates instead of failing. Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace orvela::pytool {

namespace py = pybind11;

// int(v), saturated to [INT64_MIN, INT64_MAX]; int()'s own TypeError or ValueError (a float nan or
// infinity, a text that is not a number) passes through.
int64_t py_int_saturating(py::handle v);

}  // namespace orvela::pytool
