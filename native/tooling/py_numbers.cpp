// SPDX-License-Identifier: MIT
#include "tooling/py_numbers.h"

namespace orvela::pytool {

// Converts through Python's int(), then goes by the overflow sign: 2**70 gives INT64_MAX and
// -2**70 gives INT64_MIN.
int64_t py_int_saturating(py::handle v) {
  PyObject* n = PyNumber_Long(v.ptr());
  if (!n) throw py::error_already_set();
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(n, &overflow);
  Py_DECREF(n);
  if (overflow > 0) return INT64_MAX;
  if (overflow < 0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace orvela::pytool
