// SPDX-License-Identifier: MIT
#include "tooling/py_errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/errors.h"
#include "common/pycompat.h"

namespace orvela::pytool {

namespace {

// Turns C++ exceptions into Python errors. set_mapped rethrows an exception_ptr to learn its kind
// and passes it to the matching setter, which leaves the Python error indicator set.
// translate_exception does this for pybind11, while current_python_error also wraps the indicator
// in an error_already_set that can be kept as a cause. The raise_ functions set an error and throw
// it at once, and bound_error_message shortens one already caught.
PyObject* builtin_kind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Type: return PyExc_TypeError;
    case ErrorKind::Value: return PyExc_ValueError;
    case ErrorKind::Recursion: return PyExc_RecursionError;
    case ErrorKind::Syntax: return PyExc_SyntaxError;
    case ErrorKind::Memory: return PyExc_MemoryError;
    case ErrorKind::Runtime: return PyExc_RuntimeError;
    case ErrorKind::Permission: return PyExc_PermissionError;
    case ErrorKind::FileNotFound: return PyExc_FileNotFoundError;
    case ErrorKind::OS: return PyExc_OSError;
    case ErrorKind::UnicodeEncode: return PyExc_UnicodeEncodeError;
  }
  return PyExc_RuntimeError;
}

// Sets the error an exception object stands for; a failure to build the object leaves its own error set.
void set_object(PyObject* exc) {
  if (!exc) return;
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
  // PyErr_SetObject holds its own reference, so the one this function was given is released here.
  Py_DECREF(exc);
}

void set_os_failure(const OsFailure& e) {
  // OSError(errno, strerror[, filename]) picks the subclass for the errno itself.
  if (!e.filename) {
    // With errno 2, for example, the call yields a FileNotFoundError.
    set_object(PyObject_CallFunction(PyExc_OSError, "is", e.err, std::strerror(e.err)));
    return;
  }
  // Decoded by the file system's encoding and error handler, as Python does for paths, since the
  // name need not be valid UTF-8.
  PyObject* name = PyUnicode_DecodeFSDefaultAndSize(e.filename->data(), static_cast<Py_ssize_t>(e.filename->size()));
  if (!name) return;
  set_object(PyObject_CallFunction(PyExc_OSError, "isO", e.err, std::strerror(e.err), name));
  Py_DECREF(name);
}

void set_kind_failure(const KindFailure& e) {
  if (e.python_kind != ErrorKind::UnicodeEncode) {
    PyErr_SetString(builtin_kind(e.python_kind), e.what());
    return;
  }
  // The text may hold the lone surrogates that could not be encoded; a strict decode would fail on
  // them and set a different error.
  PyObject* text = PyUnicode_DecodeUTF8(e.text.data(), static_cast<Py_ssize_t>(e.text.size()), "surrogatepass");
  if (!text) return;
  set_object(PyObject_CallFunction(PyExc_UnicodeEncodeError, "sOnns", "utf-8", text,
                                   static_cast<Py_ssize_t>(e.start), static_cast<Py_ssize_t>(e.end), e.what()));
  Py_DECREF(text);
}

void set_module_failure(const ModuleFailure& e) {
  if (e.module && e.cls) {
    PyObject* module = PyImport_ImportModule(e.module);
    PyObject* type = module ? PyObject_GetAttrString(module, e.cls) : nullptr;
    // The class holds its own reference, so the module can be released before it is used; XDECREF
    // covers a failed import.
    Py_XDECREF(module);
    if (type) {
      PyErr_SetString(type, e.what());
      Py_DECREF(type);
      return;
    }
    // A failed import or a missing class left its own error pending; it is dropped so that the
    // fallback kind is reported.
    PyErr_Clear();
  }
  PyErr_SetString(builtin_kind(e.fallback), e.what());
}

}  // namespace

bool ordinary_error(const py::error_already_set& e) { return e.matches(PyExc_Exception); }

void raise_python(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

void raise_from(py::error_already_set& cause, PyObject* type, const std::string& message) {
  py::raise_from(cause, type, message.c_str());
  throw py::error_already_set();
}

void raise_error_object(py::handle error, py::handle cause) {
  // PyException_SetCause steals a reference, hence the inc_ref on the borrowed handle.
  if (cause) PyException_SetCause(error.ptr(), cause.inc_ref().ptr());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

namespace {

// Sets the Python error of a kind of common/errors.h; false for any other exception.
bool set_mapped(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const OsFailure& e) {
    set_os_failure(e);
  } catch (const KindFailure& e) {
    set_kind_failure(e);
  } catch (const ModuleFailure& e) {
    set_module_failure(e);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

void translate_exception(std::exception_ptr p) {
  // Only the kinds of common/errors.h: pybind11's own translation already maps the standard exceptions
  // the same way (and must stay reachable for the translators of the automation runtime).
  if (p && !set_mapped(p)) std::rethrow_exception(p);
}

void register_error_map() {
  // One registration for the whole process: the translators are shared by every module of the package.
  static bool registered = false;
  if (registered) return;
  registered = true;
  py::register_exception_translator(translate_exception);
}

void bound_error_message(py::error_already_set& e) {
  py::handle value = e.value();
  if (!value) return;
  PyObject* shown = PyObject_Str(value.ptr());
  // An exception whose str() fails keeps its arguments, and the new error is dropped so that the
  // original stays the one reported.
  if (!shown) {
    PyErr_Clear();
    return;
  }
  const Py_ssize_t length = PyUnicode_GET_LENGTH(shown);
  Py_DECREF(shown);
  const auto bound = static_cast<Py_ssize_t>(kMessageMaxChars);
  if (length <= bound) return;
  PyObject* raw_args = PyObject_GetAttrString(value.ptr(), "args");
  if (!raw_args) {
    PyErr_Clear();
    return;
  }
  const py::object args = py::reinterpret_steal<py::object>(raw_args);
  if (!PyTuple_Check(raw_args)) return;
  const Py_ssize_t n = PyTuple_GET_SIZE(raw_args);
  // Tuples are immutable, so the arguments are copied into a new one; items that are no text go
  // over unchanged.
  py::tuple cut(n);
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(raw_args, i));
    if (PyUnicode_Check(item.ptr())) {
      // Were the bound 100, a KeyError text of 110 would show as 112 with its quotes: keep is 100
      // - 1 - 2 = 97, and 97 characters, the "…" and two quotes make exactly 100.
      const Py_ssize_t own = PyUnicode_GET_LENGTH(item.ptr());
      // One text: what str() adds around it (a KeyError's quotes) is kept within the bound as well.
      const Py_ssize_t keep = n == 1 ? std::max<Py_ssize_t>(0, bound - 1 - (length - own))
                                     : static_cast<Py_ssize_t>(kMessageQuoteChars);
      if (own > keep) {
        PyObject* head = PyUnicode_Substring(item.ptr(), 0, keep);
        if (!head) throw py::error_already_set();
        item = py::reinterpret_steal<py::object>(head) + py::str("…");
      }
    }
    cut[i] = item;
  }
  if (PyObject_SetAttrString(value.ptr(), "args", cut.ptr()) != 0) PyErr_Clear();
}

py::error_already_set current_python_error() {
  try {
    throw;
  } catch (py::error_already_set& e) {
    return std::move(e);
  } catch (py::builtin_exception& e) {
    // Only sets the indicator; the return at the end picks it up.
    e.set_error();
  } catch (const std::exception& e) {
    // Tried before the standard classes, so a kind of common/errors.h keeps its own mapping even
    // if it derives from one of them.
    if (set_mapped(std::current_exception())) return py::error_already_set();
    try {
      // Rethrown to sort by class; e still refers to the outer exception, so its message stays
      // usable in the inner handlers.
      throw;
    } catch (const std::invalid_argument&) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range&) {
      PyErr_SetString(PyExc_IndexError, e.what());
    } catch (...) {
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  }
  // Takes over the error indicator, which each path reaching this line has set.
  return py::error_already_set();
}

}  // namespace orvela::pytool
