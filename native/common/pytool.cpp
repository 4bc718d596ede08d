// SPDX-License-Identifier: MIT
// Python functions from tool declarations. The shim is compiled from source text the declaration
// determines entirely (identifiers only, checked first), so nothing a caller passes ever reaches the
// compiler; defaults and annotations are set as objects afterwards, never written into the text.
#include "common/pytool.h"

#include <stdexcept>

namespace orvela::pytool {

// Turns a tool declaration and a C++ implementation into a Python function, and holds small
// conversions between Python, JSON and C++ values. Defining a tool checks the declaration,
// evaluates its types, binds the implementation under a prefixed name and compiles a Python def
// that forwards to it. On a call Python itself sorts out keywords and defaults, and the
// implementation reads the values by declared name. One namespace dictionary per ToolModule serves
// both the type expressions and the shims' globals, so a name must be added before the first
// declaration that uses it.
py::object ToolArgs::operator[](std::string_view name) const {
  for (size_t i = 0; i < decl_.params.size(); ++i) {
    if (decl_.params[i].name == name) return values_[i];
  }
  throw std::logic_error("tool '" + decl_.name + "' has no parameter '" + std::string(name) + "'");
}

ToolModule::ToolModule(py::module_ module) : module_(std::move(module)) {
  module_name_ = module_.attr("__name__").cast<std::string>();
  namespace_["__name__"] = module_name_;
  namespace_["__builtins__"] = py::module_::import("builtins");
  py::module_ typing = py::module_::import("typing");
  for (const char* n : {"Any", "Optional", "Union", "List", "Dict", "Tuple", "Sequence"}) namespace_[n] = typing.attr(n);
}

ToolModule& ToolModule::annotation_name(const char* name, py::object value) {
  namespace_[name] = std::move(value);
  return *this;
}

py::object ToolModule::define_impl(const ToolDecl& decl, ToolImpl impl, size_t impl_arity) {
  validate_decl(decl);
  if (decl.name[0] != '_') input_schema(decl);  // a public tool is published, so its schema must exist
  if (impl_arity != decl.params.size()) {
    throw std::logic_error("tool '" + decl.name + "': the implementation takes " + std::to_string(impl_arity) +
                           " arguments, the declaration has " + std::to_string(decl.params.size()));
  }
  py::module_ builtins = py::module_::import("builtins");

  py::dict annotations;
  // Types are evaluated here, before anything is bound or published, so an unknown type name
  // raises while the module still lacks the tool.
  for (const auto& p : decl.params) annotations[py::str(p.name)] = builtins.attr("eval")(p.type, namespace_);
  if (!decl.returns.empty()) annotations["return"] = builtins.attr("eval")(decl.returns, namespace_);

  py::list defaults;
  // Python matches __defaults__ to the last parameters: for (a, b=5) the list holds just 5, which
  // lands on b. Parameters without a default add no entry.
  for (const auto& p : decl.params) {
    if (!p.default_value) continue;
    defaults.append(std::visit(
        [](const auto& v) -> py::object {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, PyDefault::NoneValue>) return py::none();
          else return py::cast(v);
        },
        p.default_value->value()));
  }

  // The callable owns this copy, because it runs long after the caller's declaration may be gone.
  auto shared = std::make_shared<const ToolDecl>(decl);
  const std::string impl_name = "_orvela_impl_" + decl.name;
  namespace_[py::str(impl_name)] = py::cpp_function(
      [shared, impl = std::move(impl)](py::args args) { return impl(ToolArgs(*shared, std::move(args))); },
      py::name(impl_name.c_str()));

  std::string params;
  for (const auto& p : decl.params) params += (params.empty() ? "" : ", ") + p.name;
  // A tool "area" with w and h becomes "def area(w, h): return _orvela_impl_area(w, h)". The
  // values thus arrive positionally in declaration order, which the lookup by index in ToolArgs
  // relies on. The implementation's name must stay in the namespace, since the shim looks it up at
  // each call.
  const std::string source =
      "def " + decl.name + "(" + params + "):\n    return " + impl_name + "(" + params + ")\n";
  py::object code = builtins.attr("compile")(source, "<" + module_name_ + ">", "exec");
  builtins.attr("exec")(code, namespace_);
  py::object f = namespace_[py::str(decl.name)];
  // The function stays reachable through the module only, so a later declared type can never name it.
  PyDict_DelItemString(namespace_.ptr(), decl.name.c_str());

  f.attr("__defaults__") = defaults.empty() ? py::object(py::none()) : py::object(py::tuple(defaults));
  f.attr("__annotations__") = annotations;
  f.attr("__doc__") = decl.doc ? py::object(py::str(*decl.doc)) : py::object(py::none());
  module_.attr(decl.name.c_str()) = f;
  // Registered last, so a tool whose definition threw earlier is not listed.
  register_tool(module_name_, decl);
  return f;
}

py::object json_to_python(const nlohmann::ordered_json& v) {
  using J = nlohmann::ordered_json;
  switch (v.type()) {
    case J::value_t::null: return py::none();
    case J::value_t::boolean: return py::bool_(v.get<bool>());
    case J::value_t::number_integer: return py::int_(v.get<int64_t>());
    // Kept apart from the signed case because values from 2^63 up do not fit int64_t.
    case J::value_t::number_unsigned: return py::int_(v.get<uint64_t>());
    case J::value_t::number_float: return py::float_(v.get<double>());
    case J::value_t::string: return py::str(v.get_ref<const std::string&>());
    case J::value_t::array: {
      py::list out;
      for (const auto& item : v) out.append(json_to_python(item));
      return out;
    }
    case J::value_t::object: {
      py::dict out;
      for (const auto& [key, item] : v.items()) out[py::str(key)] = json_to_python(item);
      return out;
    }
    default: throw std::invalid_argument("a JSON value without a Python form");
  }
}

py::dict input_schema_dict(const ToolDecl& decl) { return json_to_python(input_schema(decl)); }

ToolResult::ToolResult(std::string_view status) { set("status", std::string(status)); }

ToolResult& ToolResult::set_text_if_any(std::string_view key, const std::string& text) {
  if (!text.empty()) set(key, text);
  return *this;
}

ToolResult& ToolResult::set_count_if_positive(std::string_view key, int64_t count) {
  if (count > 0) set(key, count);
  return *this;
}

// Converts as Python's float() does, so the text "2.5" gives 2.5; py_real raises TypeError for it.
double py_float(py::handle v) {
  PyObject* f = PyNumber_Float(v.ptr());
  if (!f) throw py::error_already_set();
  const double d = PyFloat_AS_DOUBLE(f);
  Py_DECREF(f);
  return d;
}

double py_real(py::handle v) {
  const double d = PyFloat_AsDouble(v.ptr());
  // -1.0 is also a valid result, so only a pending Python error tells failure from the number
  // itself.
  if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return d;
}

std::string py_format_g(py::handle v) {
  return py_str(py::module_::import("builtins").attr("format")(v, "g"));
}

// `op` is a Python comparison code such as Py_LT. For Py_EQ the same object counts as equal
// without being asked, so a NaN equals itself here.
bool py_compare(py::handle a, py::handle b, int op) {
  const int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

bool py_truth(py::handle v) {
  const int t = PyObject_IsTrue(v.ptr());
  if (t < 0) throw py::error_already_set();
  return t == 1;
}

std::string py_str(py::handle v) { return py::str(v).cast<std::string>(); }

std::string py_type_name(py::handle v) { return Py_TYPE(v.ptr())->tp_name; }

}  // namespace orvela::pytool
