// SPDX-License-Identifier: MIT
// Python's getattr with a default and hasattr, as the interpreter has them: only AttributeError means
// "missing". Any other failure of the read (a refusal of the host behind a late-bound object, a lost
// connection, KeyboardInterrupt) passes through, which pybind11's own py::getattr(obj, name, default)
// and py::hasattr would swallow. Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::pytool {

namespace py = pybind11;

// getattr(obj, name, dflt): the member's value, or `dflt` when reading it raises AttributeError.
py::object attr_or(py::handle obj, const char* name, py::object dflt);

// hasattr(obj, name): false only for AttributeError; any other failure of the read passes through.
bool has_attr(py::handle obj, const char* name);

}  // namespace orvela::pytool
