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

// A plain Python class, type(name, bases, {"__module__": module_name, "__doc__": doc}) (doc may be null):
// no base of ours, so the state its C++ methods keep stays ordinary instance attributes.
py::object plain_class(const char* module_name, const char* name, const char* doc = nullptr,
                       py::tuple bases = py::tuple());

// Sets `name` of the class `cls` to the signature function of `params` (`self` first) with `doc`
// (null for none) over `impl`, a callable taking the parameters by position.
void set_method(py::object cls, const char* name, const std::vector<Param>& params, const char* doc,
                py::object impl);

// set_method over the C++ callable `f` (self first, then the parameters in declaration order): the
// parameter names are written once, here. pybind11 would take a function named __init__ for a
// constructor of its own classes, so the initialiser is made under another name and stored as __init__.
template <class F>
void add_method(py::object cls, const char* name, const std::vector<Param>& params, const char* doc, F&& f) {
  const std::string fname = std::string(name) == "__init__" ? "_init_" : name;
  set_method(cls, name, params, doc,
             py::cpp_function(std::forward<F>(f), py::name(fname.c_str()), py::is_method(cls)));
}

// The module function `name(params...)` of `module` over the C++ callable `f` (the parameters in
// declaration order), with `doc` as __doc__ (null for none): the parameter names are written once, here.
template <class F>
void def(py::module_ module, const char* name, const std::vector<Param>& params, const char* doc, F&& f) {
  const std::string module_name = module.attr("__name__").cast<std::string>();
  py::setattr(module, name,
              signature_function(module_name, name, params, doc, py::cpp_function(std::forward<F>(f), py::name(name))));
}

}  // namespace orvela::pysig
