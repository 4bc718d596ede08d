// SPDX-License-Identifier: MIT
// The one error map between the modules' C++ and Python: raising a Python error (with its cause), turning
// a C++ exception into the Python error it stands for, and the test that tells an ordinary error, which a
// guard may catch, from an interrupt or an exit request, which must always pass through.
//
// The map, in one place for every module (a module registers no translator of its own):
//   py::error_already_set       itself (the Python error already raised)
//   pybind11's builtin kinds    the Python error each stands for (value_error, key_error, cast_error...)
//   OsFailure (common/errors.h) the OSError subclass the interpreter picks for its errno, with the path
//   ModuleFailure               the class a Python module names (sqlite3.OperationalError,
//                               zipfile.BadZipFile), its fallback kind when the module lacks it
//   KindFailure                 the builtin class of its kind (TypeError, SyntaxError, RecursionError,
//                               PermissionError...; UnicodeEncodeError with its object and range)
//   std::invalid_argument       ValueError
//   std::out_of_range           IndexError
//   any other std::exception    RuntimeError
// Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace orvela::pytool {

namespace py = pybind11;

// Whether an error is of the ordinary family (Exception), which guards may catch; KeyboardInterrupt,
// SystemExit and GeneratorExit are not. The guards' idiom is
//   catch (py::error_already_set& e) { if (!ordinary_error(e)) throw; ...fallback... }
bool ordinary_error(const py::error_already_set& e);

// Runs `step`; an ordinary Python error it raises ends it quietly (a courtesy that may fail, such as a view
// setting before a picture); an interrupt or an exit request passes through.
template <class F>
void best_effort(F&& step) {
  try {
    step();
  } catch (py::error_already_set& e) {
    if (!ordinary_error(e)) throw;
  }
}

// Runs `f` and answers its value, or `fallback` when `f` raises an ordinary Python error; an interrupt or
// an exit request passes through.
template <class F, class T>
auto value_or_on_error(F&& f, T&& fallback) -> decltype(f()) {
  try {
    return f();
  } catch (py::error_already_set& e) {
    if (!ordinary_error(e)) throw;
  }
  return std::forward<T>(fallback);
}

// Sets a Python exception of `type` with `message` and throws it as error_already_set.
[[noreturn]] void raise_python(PyObject* type, const std::string& message);

// Raises a new exception of `type` with `message`, the error `cause` as its __cause__ (`raise ... from`).
[[noreturn]] void raise_from(py::error_already_set& cause, PyObject* type, const std::string& message);

// Raises the exception object `error` (an instance, attributes already set), `cause` (an exception
// object, or null for none) as its __cause__.
[[noreturn]] void raise_error_object(py::handle error, py::handle cause = py::handle());

// Sets the Python error the exception `p` stands for, by the map above. For
// py::register_exception_translator; every module's binding registers this one.
void translate_exception(std::exception_ptr p);

// Registers translate_exception for the calling module (once per module, before its functions).
void register_error_map();

// Bounds the message of the exception `e` holds in place: when str() of it is longer than
// kMessageMaxChars (common/pycompat.h), its one text argument is cut (with "…") so that str() keeps to
// the bound, or, with several arguments, each text among them longer than kMessageQuoteChars is cut
// there. The kind, cause and traceback stay. Every tool's failure passes here, so no argument can swell
// what a caller (a language model) is told.
void bound_error_message(py::error_already_set& e);

// The exception in flight as error_already_set, by the map above, so that a caller can keep it as the
// cause of another. Call only inside a catch block.
py::error_already_set current_python_error();

// Runs `f`, turning the logic's std::invalid_argument into ValueError and std::out_of_range into
// IndexError (as error_already_set, so a caller can chain them as causes).
template <class F>
auto with_python_errors(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::invalid_argument& e) {
    raise_python(PyExc_ValueError, e.what());
  } catch (const std::out_of_range& e) {
    raise_python(PyExc_IndexError, e.what());
  }
}

}  // namespace orvela::pytool
