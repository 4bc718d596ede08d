// SPDX-License-Identifier: MIT
#include "tooling/py_attrs.h"

namespace orvela::pytool {

// Both functions really read the attribute, so a property's code runs, and they clear the pending
// error only when it is an AttributeError.
py::object attr_or(py::handle obj, const char* name, py::object dflt) {
  PyObject* v = PyObject_GetAttrString(obj.ptr(), name);
  // The new reference is taken over, not counted again.
  if (v) return py::reinterpret_steal<py::object>(v);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  return dflt;
}

bool has_attr(py::handle obj, const char* name) {
  PyObject* v = PyObject_GetAttrString(obj.ptr(), name);
  if (v) {
    Py_DECREF(v);
    return true;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  return false;
}

}  // namespace orvela::pytool
