// SPDX-License-Identifier: MIT
// Module _orvela_probe (tests only): the helpers of common/pycompat.h, common/pypath.h and the tooling
// layer's Python rules and error map one to one, and a way to declare tools from Python so the tests can hold the tool machinery against equivalent Python functions.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/pycompat.h"
#include "common/pypath.h"
#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"
#include "tooling/pytool.h"
#include "tooling/tool_decl.h"
#include "partwright/module_state.h"

namespace py = pybind11;
using namespace orvela;

namespace {

PyDefault default_from_python(py::handle v) {
  if (v.is_none()) return nullptr;
  if (PyBool_Check(v.ptr())) return v.cast<bool>();
  if (PyLong_Check(v.ptr())) return v.cast<int64_t>();
  if (PyFloat_Check(v.ptr())) return v.cast<double>();
  if (PyUnicode_Check(v.ptr())) return v.cast<std::string>();
  throw py::type_error("a default is None, bool, int, float or str");
}

// params: sequence of (name, type) or (name, type, default).
ToolDecl decl_from_python(const std::string& name, py::sequence params, const std::string& returns, py::object doc) {
  ToolDecl d{name, {}, returns, std::nullopt};
  for (py::handle p : params) {
    auto t = p.cast<py::tuple>();
    if (t.size() == 2) d.params.emplace_back(t[0].cast<std::string>(), t[1].cast<std::string>());
    else d.params.emplace_back(t[0].cast<std::string>(), t[1].cast<std::string>(), default_from_python(t[2]));
  }
  if (!doc.is_none()) d.doc = doc.cast<std::string>();
  return d;
}

// Code points of a str and back, exactly (pybind11's own UTF-32 conversion takes a leading U+FEFF for a
// byte-order mark).
std::u32string code_points(py::handle text) {
  const Py_ssize_t n = PyUnicode_GetLength(text.ptr());
  if (n < 0) throw py::error_already_set();
  std::u32string out(static_cast<size_t>(n), U'\0');
  for (Py_ssize_t i = 0; i < n; ++i) out[static_cast<size_t>(i)] = PyUnicode_READ_CHAR(text.ptr(), i);
  return out;
}

py::str from_code_points(const std::u32string& s) {
  PyObject* o = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, s.data(), static_cast<Py_ssize_t>(s.size()));
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

}  // namespace

PYBIND11_MODULE(_orvela_probe, m) {
  pytool::register_error_map();
  // Text already decoded to code points.
  m.def("lower_cp", [](py::str s) { return from_code_points(py_lower(std::u32string_view(code_points(s)))); });
  m.def("strip_cp", [](py::str s) { return from_code_points(py_strip(std::u32string_view(code_points(s)))); });
  m.def("rstrip_cp", [](py::str s) { return from_code_points(py_rstrip(std::u32string_view(code_points(s)))); });
  m.def("lower_char", [](uint32_t c) { return static_cast<uint32_t>(py_lower_char(static_cast<char32_t>(c))); });
  // posixpath and os.makedirs.
  m.def("normpath", [](const std::string& p) { return py_normpath(p); });
  m.def("join", [](const std::string& a, const std::string& b) { return py_join(a, b); });
  m.def("split", [](const std::string& p) { return py_split(p); });
  m.def("dirname", [](const std::string& p) { return py_dirname(p); });
  m.def("abspath", [](const std::string& p) { return py_abspath(p); });
  m.def("makedirs", [](const std::string& p) { py_makedirs(p); });
  // Python objects.
  m.def("int_saturating", [](py::handle v) { return pytool::py_int_saturating(v); });
  m.def("attr_or", [](py::handle o, const std::string& name, py::object d) { return pytool::attr_or(o, name.c_str(), d); });
  m.def("has_attr", [](py::handle o, const std::string& name) { return pytool::has_attr(o, name.c_str()); });
  // Whether calling f raises an error the guards may catch: None when it returns.
  m.def("ordinary_error", [](py::handle f) -> py::object {
    try {
      f();
    } catch (py::error_already_set& e) {
      return py::bool_(pytool::ordinary_error(e));
    }
    return py::none();
  });
  // The error map: each kind of common/errors.h thrown from C++.
  m.def("throw_os_failure", [](int err, std::optional<std::string> filename) { throw OsFailure(err, filename); });
  m.def("throw_module_failure", [](const std::string& module, const std::string& cls, const std::string& message) {
    // The failure names its module and class by pointer, as the logic does with literals.
    static std::set<std::string> names;
    throw ModuleFailure(names.insert(module).first->c_str(), names.insert(cls).first->c_str(), ErrorKind::Runtime,
                        message);
  });
  m.def("throw_kind_failure", [](const std::string& kind, const std::string& message) {
    static const std::pair<const char*, ErrorKind> kinds[] = {
        {"TypeError", ErrorKind::Type},     {"ValueError", ErrorKind::Value},   {"RecursionError", ErrorKind::Recursion},
        {"SyntaxError", ErrorKind::Syntax}, {"MemoryError", ErrorKind::Memory}, {"RuntimeError", ErrorKind::Runtime}};
    for (const auto& [name, k] : kinds)
      if (kind == name) throw KindFailure(k, message);
    throw std::logic_error("unknown kind " + kind);
  });
  m.def("throw_encode_failure", [](py::str text, size_t start, size_t end, const std::string& message) {
    KindFailure e(ErrorKind::UnicodeEncode, message);
    // The text as the logic keeps it: UTF-8 in which a lone surrogate is written out as three bytes.
    py::object bytes = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
    if (!bytes) throw py::error_already_set();
    e.text = std::string(PyBytes_AS_STRING(bytes.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.ptr())));
    e.start = start;
    e.end = end;
    throw e;
  });
  // The error in flight, as a catch block that keeps it as a cause sees it: a std exception of `kind`
  // thrown with `message`, or (kind "python") f's own Python error; the exception object is returned.
  m.def("error_in_flight", [](const std::string& kind, const std::string& message, py::handle f) -> py::object {
    try {
      if (kind == "invalid_argument") throw std::invalid_argument(message);
      if (kind == "out_of_range") throw std::out_of_range(message);
      if (kind == "runtime_error") throw std::runtime_error(message);
      f();
    } catch (...) {
      return pytool::current_python_error().value();
    }
    return py::none();
  });
  // raise f's error again as `kind(message)` from it.
  m.def("raise_from", [](py::handle f, py::handle kind, const std::string& message) {
    try {
      f();
    } catch (py::error_already_set& e) {
      pytool::raise_from(e, kind.ptr(), message);
    }
  });
  m.def("round", &py_round, py::arg("x"), py::arg("ndigits"));
  m.def("format_g6", &py_format_g6);
  m.def("str_repr", [](const std::string& s) { return py_str_repr(s); });
  m.def("list_repr", &py_list_repr);
  m.def("lower", [](const std::string& s) { return py_lower(s); });
  m.def("strip", [](const std::string& s) { return py_strip(s); });
  m.def("is_space", [](uint32_t c) { return py_is_space(static_cast<char32_t>(c)); });
  m.def("float_from_text", [](const std::string& s) { return py_float_from_text(s); });
  m.def("int_from_text", [](const std::string& s) -> py::object {
    auto r = py_int_from_text(s);
    if (r.value) return py::int_(*r.value);
    return py::str(r.error == IntTextErrorKind::Invalid ? "invalid" : "out_of_range");
  });
  m.def("ntpath_normcase", [](const std::string& s) { return py_ntpath_normcase(s); });
  m.def("unicode_version", &py_unicode_version);
  // Raw UTF-8 bytes in and out, for undecodable input.
  m.def("lower_bytes", [](py::bytes b) { return py::bytes(py_lower(std::string(b))); });
  m.def("repr_bytes", [](py::bytes b) { return py_str_repr(std::string(b)); });
  m.def("shorten_for_message", [](const std::string& s, size_t limit) { return shorten_for_message(s, limit); },
        py::arg("text"), py::arg("limit") = kMessageQuoteChars);
  m.def("shorten_for_message_bytes", [](py::bytes b) { return py::bytes(shorten_for_message(std::string(b))); });
  m.def("shorten_value_in", [](const std::string& t, const std::string& v) { return shorten_value_in(t, v); });

  auto tools = std::make_shared<pytool::ToolModule>(m);
  tools->annotation_name("KompasSession", py::module_::import("orvela.hostlink").attr("KompasSession"));
  // Declares a function whose implementation returns its bound arguments as ((name, value), ...),
  // reading each by name.
  m.def("declare", [tools](const std::string& name, py::sequence params, const std::string& returns, py::object doc) {
    ToolDecl d = decl_from_python(name, params, returns, doc);
    return tools->define(d, [](const pytool::ToolArgs& a) {
      py::list out;
      for (const auto& p : a.decl().params) out.append(py::make_tuple(p.name, a[p.name]));
      return py::tuple(out);
    });
  }, py::arg("name"), py::arg("params"), py::arg("returns") = "", py::arg("doc") = py::none());
  // Declares a function whose implementation takes a fixed number of positional parameters.
  m.def("declare_arity_mismatch", [tools]() {
    ToolDecl d{"_mismatch", {{"a", "int"}, {"b", "int"}}, "", std::nullopt};
    return tools->define(d, [](py::handle a) { return py::reinterpret_borrow<py::object>(a); });
  });
  m.def("input_schema", [](const std::string& module, const std::string& name) {
    auto t = find_registered_tool(module, name);
    if (!t) throw py::key_error(module + "." + name);
    return pytool::input_schema_dict(*t->decl);
  });
  m.def("registered", [] {
    py::list out;
    for (const auto& t : registered_tools()) out.append(py::make_tuple(t.module, t.decl->name));
    return out;
  });
  // The part-modelling state as the C++ accessor gives it to any module.
  m.def("partwright_state", [] {
    return py::make_tuple(partwright::feature_layout_registry(), partwright::sketch_contour_warnings());
  });
  m.def("type_schema", [](const std::string& text) {
    return pytool::json_to_python(type_schema(parse_type_text(text)));
  });
  // Builds a result: status (None for a query result), then each (key, value); a key "warning" goes
  // through set_text_if_any and an int under "auto_snapped_micro_gaps" through set_count_if_positive.
  m.def("tool_result", [](py::object status, py::sequence items) {
    auto r = status.is_none() ? pytool::ToolResult::query() : pytool::ToolResult(status.cast<std::string>());
    for (py::handle it : items) {
      auto kv = it.cast<py::tuple>();
      auto key = kv[0].cast<std::string>();
      if (key == "warning") r.set_text_if_any(key, kv[1].cast<std::string>());
      else if (key == "auto_snapped_micro_gaps") r.set_count_if_positive(key, kv[1].cast<int64_t>());
      else r.set(key, py::reinterpret_borrow<py::object>(kv[1]));
    }
    return r.dict();
  });
}
