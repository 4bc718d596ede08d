// SPDX-License-Identifier: MIT
#include "partwright/argument_checks.h"

#include <cmath>
#include <string>

#include "common/pyfmt.h"
#include "partwright/sketch/py_shape.h"

namespace orvela::partwright {

void refuse_non_finite(pybind11::handle value, const char* name) {
  if (value.is_none()) return;
  PyObject* f = PyNumber_Float(value.ptr());
  if (!f) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw pybind11::error_already_set();
    PyErr_Clear();
    return;
  }
  const double v = PyFloat_AS_DOUBLE(f);
  Py_DECREF(f);
  if (!std::isfinite(v)) {
    raise_python(PyExc_ValueError,
                 std::string("Параметр ") + name + " должен быть конечным числом (получено " + py_float_repr(v) + ").");
  }
}

}  // namespace orvela::partwright
