// SPDX-License-Identifier: MIT
// A Python function with a real signature in front of a binding's C++ callable, for the functions and
// methods of a module that are no tools (tools come from their declarations, tooling/pytool.h). A
// pybind11 function refuses a wrong keyword with its own "incompatible function arguments" text, which
// lists every overload and the repr of every argument (a megabyte for a large one, with object
// addresses); behind a compiled two-line shim the interpreter binds the arguments itself, so callers get
// CPython's own TypeError texts ("f() got an unexpected keyword argument 'x'") and inspect.signature()
// reads the parameters.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace orvela::pysig {

namespace py = pybind11;

struct Param {
  Param(const char* name) : name(name) {}  // NOLINT: a bare name reads as a required parameter
  Param(const char* name, py::object default_value) : name(name), default_value(std::move(default_value)) {}

  std::string name;
  std::optional<py::object> default_value;  // none: required
};

// The function `qualname(params...)` of module `module_name` (its __name__ the last dotted part of
// `qualname`, so a method's texts read "Class.method() ..."), with `doc` as __doc__ (None for none),
// which calls `impl` with its arguments by position in declaration order and returns what impl returns.
// Parameter names must be identifiers and parameters with defaults come last; a wrong declaration
// throws std::invalid_argument.
py::object signature_function(const std::string& module_name, const std::string& qualname,
                              const std::vector<Param>& params, const char* doc, py::object impl);

// Replaces `name` in `scope` (a module or a class) by the signature function over its current value;
// for a class, __init__ and methods take `self` as their first declared parameter.
void wrap_with_signature(py::object scope, const char* name, const std::vector<Param>& params);

}  // namespace orvela::pysig
