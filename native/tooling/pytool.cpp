// SPDX-License-Identifier: MIT
// Python functions from tool declarations. The shim is compiled from source text the declaration
// determines entirely (identifiers only, checked first), so nothing a caller passes ever reaches the
// compiler; defaults and annotations are set as objects afterwards, never written into the text.
#include "tooling/pytool.h"

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/py_errors.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace orvela::pytool {

namespace {

// Values longer than this are described, not shown, in messages.
constexpr size_t kExcerptChars = 40;

std::string utf8_of_repr(PyObject* v) {
  PyObject* r = PyObject_Repr(v);
  if (!r) throw py::error_already_set();
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(r, &n);  // a repr escapes surrogates, so this succeeds
  std::string out = p ? std::string(p, static_cast<size_t>(n)) : std::string("?");
  if (!p) PyErr_Clear();
  Py_DECREF(r);
  return out;
}

// An integer as a message shows it: its digits while they are few, else its size.
std::string int_excerpt(PyObject* v) {
  PyObject* bits = PyObject_CallMethod(v, "bit_length", nullptr);
  if (!bits) throw py::error_already_set();
  const long long n = PyLong_AsLongLong(bits);
  Py_DECREF(bits);
  if (n >= 0 && n <= 128) return utf8_of_repr(v);
  return "целое число из " + std::to_string(n) + " двоичных разрядов";
}

// The position and code of the first lone surrogate of a text, if it has one.
std::optional<std::pair<Py_ssize_t, Py_UCS4>> lone_surrogate(PyObject* text) {
  const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
  // Only two-byte and four-byte texts can hold a surrogate.
  if (PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND) return std::nullopt;
  for (Py_ssize_t i = 0; i < n; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(text, i);
    if (c >= 0xD800 && c <= 0xDFFF) return std::make_pair(i, c);
  }
  return std::nullopt;
}


bool beyond_int64(PyObject* v) {
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
  return overflow != 0;
}

bool beyond_double(PyObject* v) {
  const double d = PyLong_AsDouble(v);
  if (d == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    PyErr_Clear();
    return true;
  }
  return false;
}

bool is_plain_int(PyObject* v) { return PyLong_Check(v) && !PyBool_Check(v); }

// The fault of a value against the kinds its parameter declares, as a message, or nullopt.
std::optional<std::string> declared_fault(PyObject* v, const ScalarKinds& kinds, const std::string& path, int depth) {
  if (PyUnicode_Check(v)) {
    if (!kinds.text) return std::nullopt;
    if (auto s = lone_surrogate(v)) return lone_surrogate_message(path, s->first, s->second);
  } else if (is_plain_int(v)) {
    if (kinds.integer) {
      if (beyond_int64(v)) {
        return "Параметр " + path + " должен быть целым числом от " + std::to_string(INT64_MIN) + " до " +
               std::to_string(INT64_MAX) + " (получено " + int_excerpt(v) + ").";
      }
    } else if (kinds.real) {
      if (beyond_double(v))
        return "Параметр " + path + " вне диапазона чисел с плавающей точкой (получено " + int_excerpt(v) + ").";
    } else if (kinds.text && beyond_int64(v)) {
      // A number given for a text (a feature's name) reaches the host as an automation value, which holds
      // no integer beyond 64 bits: refused before the tool has made anything (a sketch of its own).
      return "Значение параметра " + path + " вне допустимого диапазона (получено " + int_excerpt(v) + ").";
    }
  } else if (PyFloat_Check(v) && depth == 0 && kinds.integer && !kinds.real && !std::isfinite(PyFloat_AS_DOUBLE(v))) {
    // int() of it would fail with OverflowError (an infinity) deep inside the tool. In a list the tools
    // check each item in their own words.
    return "Параметр " + path + " должен быть конечным числом (получено " + py_float_repr(PyFloat_AS_DOUBLE(v)) + ").";
  } else if ((PyList_Check(v) || PyTuple_Check(v)) && depth < 4) {
    py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
    for (size_t i = 0; i < seq.size(); ++i) {
      py::object item = seq[i];
      if (auto f = declared_fault(item.ptr(), kinds, path + "[" + std::to_string(i) + "]", depth + 1)) return f;
    }
  }
  return std::nullopt;
}

// A search through any value for what no conversion takes; `budget` bounds the values visited.
std::optional<std::string> any_fault(PyObject* v, const std::string& path, int depth, size_t& budget) {
  if (budget == 0 || depth > 16) return std::nullopt;
  --budget;
  if (PyUnicode_Check(v)) {
    if (auto s = lone_surrogate(v)) return lone_surrogate_message(path, s->first, s->second);
  } else if (is_plain_int(v)) {
    if (beyond_int64(v)) {
      return "Значение параметра " + path + " вне допустимого диапазона (получено " + int_excerpt(v) + ").";
    }
  } else if (PyList_Check(v) || PyTuple_Check(v)) {
    py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
    for (size_t i = 0; i < seq.size(); ++i) {
      py::object item = seq[i];
      if (auto f = any_fault(item.ptr(), path + "[" + std::to_string(i) + "]", depth + 1, budget)) return f;
    }
  } else if (PyDict_Check(v)) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(v, &pos, &key, &value)) {
      std::string k = utf8_of_repr(key);
      if (k.size() > kExcerptChars) k = k.substr(0, kExcerptChars) + "…";
      const std::string at = path + "[" + k + "]";
      // A key is looked at as a value of its own: a surrogate key fails as a surrogate value does.
      if (auto f = any_fault(key, at, depth + 1, budget)) return f;
      if (auto f = any_fault(value, at, depth + 1, budget)) return f;
    }
  }
  return std::nullopt;
}

// The scalar kinds a declared type stands for when it is one scalar, optional or not ("int",
// "Optional[float]"), or nullopt for any other type (lists, dicts, Any, bool take many kinds of value).
// The name of v's type as a message shows it.
std::string short_type_name(PyObject* v) {
  std::string name = Py_TYPE(v)->tp_name;
  if (name.size() > kExcerptChars) name = name.substr(0, kExcerptChars) + "…";
  return name;
}

std::optional<ScalarKinds> plain_scalar_kinds(const TypeExpr& type) {
  if (type.name == "Optional" && type.args.size() == 1) return plain_scalar_kinds(type.args[0]);
  if (!type.args.empty()) return std::nullopt;
  if (type.name == "str") return ScalarKinds{true, false, false};
  if (type.name == "int") return ScalarKinds{false, true, false};
  if (type.name == "float") return ScalarKinds{false, false, true};
  return std::nullopt;
}

// The text for `v`, the value at `path`, when it is not of the scalar kinds declared (None only where
// the declaration allows it), or nullopt.
std::optional<std::string> mistyped_scalar(PyObject* v, const ScalarKinds& kinds, const std::string& path,
                                           bool none_allowed) {
  if (v == Py_None && none_allowed) return std::nullopt;
  const bool fits = PyUnicode_Check(v) ? kinds.text
                    : PyLong_Check(v)  ? kinds.integer || kinds.real
                    : PyFloat_Check(v) ? kinds.real
                                       : false;
  if (fits) return std::nullopt;
  const char* wanted = kinds.text ? "текстом" : kinds.integer ? "целым числом" : "числом";
  return "Параметр " + path + " должен быть " + wanted + " (получено значение типа " + short_type_name(v) + ").";
}

// The first argument declared as one scalar (or a flag) that holds a value of another kind, as the text
// that names it, or nullopt; with `list_items`, an item of a list of scalars as well, by its index. Used
// once a conversion inside a tool has failed, so nothing is refused here that a tool takes (a float for
// an int count, for one). Items are looked into only for a failure on a value of the caller's own: a
// list a tool builds for another (a face id it was given) must not be named as the caller's argument.
// The items of `v` when it is a sequence other than a text (a list, a tuple, a range) of at most 10,000
// items, which a tool reading a list of texts walks; otherwise none.
std::vector<py::object> sequence_items(PyObject* v) {
  std::vector<py::object> items;
  if (PyUnicode_Check(v) || PyBytes_Check(v) || PyByteArray_Check(v) || !PySequence_Check(v)) return items;
  const Py_ssize_t n = PySequence_Size(v);
  if (n < 0) {
    PyErr_Clear();
    return items;
  }
  if (n > 10000) return items;
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject* item = PySequence_GetItem(v, k);
    if (!item) {
      PyErr_Clear();
      return {};
    }
    items.push_back(py::reinterpret_steal<py::object>(item));
  }
  return items;
}

std::optional<std::string> mistyped_argument_message(const ToolArgs& args, bool list_items = false) {
  const ToolDecl& decl = args.decl();
  for (size_t i = 0; i < decl.params.size() && i < args.size(); ++i) {
    const std::string& name = decl.params[i].name;
    const TypeExpr type = parse_type_text(decl.params[i].type);
    PyObject* v = args[i].ptr();
    const TypeExpr& inner = type.name == "Optional" && type.args.size() == 1 ? type.args[0] : type;
    if (inner.name == "bool" && inner.args.empty()) {
      // A flag handed on as it was given: the host takes a bool or a whole number.
      if (v == Py_None || PyLong_Check(v)) continue;
      return "Параметр " + name + " должен быть логическим значением (получено значение типа " +
             short_type_name(v) + ").";
    }
    if (list_items && (inner.name == "list" || inner.name == "List") && inner.args.size() == 1) {
      // A list of scalars: the first item of another kind, by its index.
      const auto kinds = plain_scalar_kinds(inner.args[0]);
      if (!kinds) continue;
      const std::vector<py::object> items = sequence_items(v);
      for (size_t k = 0; k < items.size(); ++k) {
        const std::string path = name + "[" + std::to_string(k) + "]";
        if (auto m = mistyped_scalar(items[k].ptr(), *kinds, path, false)) return m;
      }
      continue;
    }
    const auto kinds = plain_scalar_kinds(type);
    if (!kinds) continue;
    if (auto m = mistyped_scalar(v, *kinds, name, &inner != &type)) return m;
  }
  return std::nullopt;
}

// Whether the text of error `e` of kind `kind` begins with `prefix`.
bool error_text_starts(py::error_already_set& e, PyObject* kind, std::string_view prefix) {
  if (!e.matches(kind)) return false;
  PyObject* text = PyObject_Str(e.value().ptr());
  if (!text) {
    PyErr_Clear();
    return false;
  }
  const char* utf8 = PyUnicode_AsUTF8(text);
  const bool match = utf8 && std::string_view(utf8).substr(0, prefix.size()) == prefix;
  if (!utf8) PyErr_Clear();
  Py_DECREF(text);
  return match;
}

// The automation layer's refusal of an integer no automation value holds (a huge number given as a
// name, for one), which names no argument.
bool automation_integer_refusal(py::error_already_set& e) {
  return error_text_starts(e, PyExc_ValueError, "integer too large for an automation value");
}

// The type error of a tool that found no argument of its own to blame (see mistyped below).
constexpr std::string_view kUnnamedMistypedPrefix = "Аргумент инструмента ";

// pybind11's cast_error after it passed through a Python call inside the tool (it is a RuntimeError
// there), or the type error a tool called inside this one made of such a failure when none of its own
// arguments explained it (one tool handing another a value it derived from its own argument): a value
// of the wrong kind, which names nothing.
bool passed_cast_error(py::error_already_set& e) {
  return error_text_starts(e, PyExc_RuntimeError, "Unable to cast") ||
         error_text_starts(e, PyExc_TypeError, kUnnamedMistypedPrefix);
}

// Whether `e` is what a value of the wrong kind in one of the arguments gives where the tool reads it as
// text: the AttributeError of a text method looked up on it ("'int' object has no attribute 'strip'", as
// the interpreter or a tool imitating it words it), or the host's DISP_E_TYPEMISMATCH (0x80020005)
// refusal of the value handed on ("Type mismatch.").
bool mistyped_value_failure(py::error_already_set& e, const ToolArgs& a) {
  PyObject* value = e.value().ptr();
  if (!value) return false;
  if (e.matches(PyExc_AttributeError)) {
    PyObject* text = PyObject_Str(value);
    if (!text) {
      PyErr_Clear();
      return false;
    }
    const char* utf8 = PyUnicode_AsUTF8(text);
    const std::string said = utf8 ? utf8 : "";
    if (!utf8) PyErr_Clear();
    Py_DECREF(text);
    const auto names = [&said](PyObject* v) {
      return !PyUnicode_Check(v) &&
             said.starts_with("'" + std::string(Py_TYPE(v)->tp_name) + "' object has no attribute '");
    };
    for (size_t i = 0; i < a.size(); ++i) {
      PyObject* v = a[i].ptr();
      if (names(v)) return true;
      for (const py::object& item : sequence_items(v)) {  // an item of a list of texts
        if (names(item.ptr())) return true;
      }
    }
    return false;
  }
  if (std::string_view(Py_TYPE(value)->tp_name).ends_with("com_error")) {
    PyObject* args = PyObject_GetAttrString(value, "args");
    if (!args) {
      PyErr_Clear();
      return false;
    }
    const bool mismatch = PyTuple_Check(args) && PyTuple_GET_SIZE(args) > 0 &&
                          PyLong_Check(PyTuple_GET_ITEM(args, 0)) &&
                          PyLong_AsLong(PyTuple_GET_ITEM(args, 0)) == -2147352571L;
    if (PyErr_Occurred()) PyErr_Clear();
    Py_DECREF(args);
    return mismatch;
  }
  return false;
}

// Raises the error of `cause`'s own kind again with `message` in its place (a com_error keeps its code),
// `cause` as its __cause__.
[[noreturn]] void raise_same_kind(py::error_already_set& cause, const std::string& message) {
  py::handle kind = py::type::handle_of(cause.value());
  py::object error;
  if (!cause.matches(PyExc_AttributeError)) {
    py::tuple args = cause.value().attr("args");
    error = kind(args[0], message, py::none(), py::none());
  } else {
    error = kind(message);
  }
  raise_error_object(error, cause.value());
}

[[noreturn]] void raise_type_naming(py::error_already_set& cause, const std::string& message) {
  py::raise_from(cause, PyExc_TypeError, message.c_str());
  throw py::error_already_set();
}

// A Python error built from a conversion failure in flight, so it can be the cause of another.
py::error_already_set conversion_failure(py::cast_error& e) {
  e.set_error();
  return py::error_already_set();
}

[[noreturn]] void raise_naming(py::error_already_set& cause, const std::string& message) {
  py::raise_from(cause, PyExc_ValueError, message.c_str());
  throw py::error_already_set();
}

// One call of a tool: the common argument checks, the module's check, the implementation; a conversion
// failure inside is told naming the argument behind it (see ToolModule::define).
py::object run_tool(const std::shared_ptr<const ToolDecl>& shared, const ToolImpl& impl, const ArgumentCheck& check,
                    py::args args) {
  const ToolArgs a(*shared, std::move(args));
  refuse_unconvertible_arguments(a);
  if (check) check(a);
  // A conversion that fails on an argument deep inside (a text in a dictionary) is reported naming
  // that argument; the search runs only once something has failed.
  const auto named = [&a]() -> std::optional<std::string> {
    try {
      return unconvertible_argument_message(a);
    } catch (py::error_already_set&) {
      return std::nullopt;
    }
  };
  // A value of the wrong kind that reached a conversion deep inside: a type error naming the
  // argument, not pybind11's "Unable to cast" that names nothing.
  const auto mistyped = [&a, &shared]() -> std::string {
    std::optional<std::string> message;
    try {
      message = mistyped_argument_message(a);
    } catch (py::error_already_set&) {
    }
    return message ? *message : std::string(kUnnamedMistypedPrefix) + shared->name + " неподходящего типа.";
  };
  try {
    try {
      return impl(a);
    } catch (py::attribute_error& e) {
      // A tool's own imitation of the interpreter's failure on a value of the wrong kind, told as that.
      e.set_error();
      throw py::error_already_set();
    }
  } catch (py::cast_error& e) {
    const auto message = named();
    py::error_already_set cause = conversion_failure(e);
    if (message) raise_naming(cause, *message);
    raise_type_naming(cause, mistyped());
  } catch (py::error_already_set& e) {
    if (passed_cast_error(e)) {
      const auto message = named();
      if (message) raise_naming(e, *message);
      raise_type_naming(e, mistyped());
    }
    if (mistyped_value_failure(e, a)) {
      std::optional<std::string> message;
      try {
        message = mistyped_argument_message(a, true);
      } catch (py::error_already_set&) {
      }
      if (message) raise_same_kind(e, *message);
    }
    if (!e.matches(PyExc_UnicodeEncodeError) && !e.matches(PyExc_OverflowError) &&
        !automation_integer_refusal(e))
      throw;
    const auto message = named();
    if (!message) throw;
    raise_naming(e, *message);
  }
}

}  // namespace

void refuse_unconvertible_arguments(const ToolArgs& args) {
  const ToolDecl& decl = args.decl();
  for (size_t i = 0; i < decl.params.size() && i < args.size(); ++i) {
    const ScalarKinds kinds = scalar_kinds(parse_type_text(decl.params[i].type));
    if (!kinds.text && !kinds.integer && !kinds.real) continue;
    py::object v = args[i];
    if (auto fault = declared_fault(v.ptr(), kinds, decl.params[i].name, 0)) {
      PyErr_SetString(PyExc_ValueError, fault->c_str());
      throw py::error_already_set();
    }
  }
}

std::optional<std::string> unconvertible_argument_message(const ToolArgs& args) {
  const ToolDecl& decl = args.decl();
  size_t budget = 100000;
  for (size_t i = 0; i < decl.params.size() && i < args.size(); ++i) {
    py::object v = args[i];
    if (auto fault = any_fault(v.ptr(), decl.params[i].name, 0, budget)) return fault;
  }
  return std::nullopt;
}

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

py::object ToolModule::define_impl(const ToolDecl& decl, ToolImpl impl, size_t impl_arity, ArgumentCheck check) {
  validate_decl(decl);
  if (decl.name[0] != '_') input_schema(decl);  // a public tool is published, so its schema must exist
  if (impl_arity != decl.params.size()) {
    throw std::logic_error("tool '" + decl.name + "': the implementation takes " + std::to_string(impl_arity) +
                           " arguments, the declaration has " + std::to_string(decl.params.size()));
  }
  py::module_ builtins = py::module_::import("builtins");

  py::dict annotations;
  if (decl.annotations == AnnotationKind::Shown) {
    for (const auto& p : decl.params) annotations[py::str(p.name)] = builtins.attr("eval")(p.type, namespace_);
    if (!decl.returns.empty()) annotations["return"] = builtins.attr("eval")(decl.returns, namespace_);
  }

  py::list defaults;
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

  auto shared = std::make_shared<const ToolDecl>(decl);
  const std::string impl_name = "_orvela_impl_" + decl.name;
  namespace_[py::str(impl_name)] = py::cpp_function(
      [shared, impl = std::move(impl), check = std::move(check)](py::args args) -> py::object {
        // Whatever the call fails with, its message is bounded.
        try {
          return run_tool(shared, impl, check, std::move(args));
        } catch (py::error_already_set& e) {
          bound_error_message(e);
          throw;
        } catch (const std::exception&) {
          py::error_already_set e = current_python_error();
          bound_error_message(e);
          throw e;
        }
      },
      py::name(impl_name.c_str()));

  std::string params;
  for (const auto& p : decl.params) params += (params.empty() ? "" : ", ") + p.name;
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
  register_tool(module_name_, decl);
  return f;
}

py::object json_to_python(const nlohmann::ordered_json& v) {
  using J = nlohmann::ordered_json;
  switch (v.type()) {
    case J::value_t::null: return py::none();
    case J::value_t::boolean: return py::bool_(v.get<bool>());
    case J::value_t::number_integer: return py::int_(v.get<int64_t>());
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

void untrack_json_tree(py::handle value) {
  PyObject* o = value.ptr();
  if (PyDict_CheckExact(o)) {
    PyObject *key, *item;
    Py_ssize_t pos = 0;
    while (PyDict_Next(o, &pos, &key, &item)) untrack_json_tree(item);
  } else if (PyList_CheckExact(o)) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) untrack_json_tree(PyList_GET_ITEM(o, i));
  } else {
    return;
  }
  PyObject_GC_UnTrack(o);
}

py::object copy_json_tree(py::handle value) {
  PyObject* o = value.ptr();
  if (PyDict_CheckExact(o)) {
    py::dict out;
    PyObject *key, *item;
    Py_ssize_t pos = 0;
    while (PyDict_Next(o, &pos, &key, &item)) {
      if (PyDict_SetItem(out.ptr(), key, copy_json_tree(item).ptr()) < 0) throw py::error_already_set();
    }
    PyObject_GC_UnTrack(out.ptr());
    return out;
  }
  if (PyList_CheckExact(o)) {
    const Py_ssize_t n = PyList_GET_SIZE(o);
    py::list out(n);
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyList_SET_ITEM(out.ptr(), i, copy_json_tree(PyList_GET_ITEM(o, i)).release().ptr());
    }
    PyObject_GC_UnTrack(out.ptr());
    return out;
  }
  return py::reinterpret_borrow<py::object>(value);
}

py::dict input_schema_dict(const ToolDecl& decl) { return json_to_python(input_schema(decl)); }

void define_tool_registry_view(py::module_& m) {
  m.def(
      "_tool_registry",
      [] {
        py::list out;
        for (const RegisteredTool& t : registered_tools()) {
          const ToolDecl& d = *t.decl;
          py::object schema = py::none();
          try {
            schema = py::str(input_schema(d).dump());
          } catch (const std::invalid_argument&) {
            // A private helper taking a host object of ours: it is never published, so it has no schema.
          }
          py::dict entry;
          entry["module"] = t.module;
          entry["name"] = d.name;
          entry["signature"] = signature_text(d);
          entry["doc"] = d.doc ? py::object(py::str(*d.doc)) : py::object(py::none());
          entry["input_schema"] = schema;
          out.append(entry);
        }
        return out;
      },
      "Every registered tool: module, name, signature text, doc and input schema (JSON text), as declared.");
}

ToolResult::ToolResult(std::string_view status) { set("status", std::string(status)); }

ToolResult& ToolResult::set_text_if_any(std::string_view key, const std::string& text) {
  if (!text.empty()) set(key, text);
  return *this;
}

ToolResult& ToolResult::set_count_if_positive(std::string_view key, int64_t count) {
  if (count > 0) set(key, count);
  return *this;
}

double py_float(py::handle v) {
  PyObject* f = PyNumber_Float(v.ptr());
  if (!f && PyUnicode_Check(v.ptr()) && PyUnicode_GET_LENGTH(v.ptr()) > Py_ssize_t(kMessageQuoteChars) &&
      PyErr_ExceptionMatches(PyExc_ValueError)) {
    // CPython's text quotes the whole text; a long one is quoted as every message quotes a value.
    PyErr_Clear();
    const std::string message = "could not convert string to float: " + shorten_for_message(utf8_of_repr(v.ptr()));
    PyErr_SetString(PyExc_ValueError, message.c_str());
  }
  if (!f) throw py::error_already_set();
  const double d = PyFloat_AS_DOUBLE(f);
  Py_DECREF(f);
  return d;
}

double py_real(py::handle v) {
  const double d = PyFloat_AsDouble(v.ptr());
  if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return d;
}

std::string py_format_g(py::handle v) {
  return py_str(py::module_::import("builtins").attr("format")(v, "g"));
}

py::object py_dict_get(py::handle d, const char* key) { return d.attr("get")(key); }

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

std::string py_int_excerpt(py::handle v) { return int_excerpt(v.ptr()); }

std::string py_str(py::handle v) {
  py::str text(v);
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(text.ptr(), &n);
  if (!p) throw py::error_already_set();
  return std::string(p, static_cast<size_t>(n));
}

std::string py_type_name(py::handle v) { return Py_TYPE(v.ptr())->tp_name; }

py::object py_fsdecode(std::string_view path) {
  PyObject* o = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

std::string lone_surrogate_message(const std::string& path, Py_ssize_t at, Py_UCS4 c) {
  char code[8];
  std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>(c));
  return "Параметр " + path + " содержит непарный суррогат '\\u" + code + "' (позиция " + std::to_string(at) +
         "): такой текст нельзя записать в UTF-8.";
}

}  // namespace orvela::pytool
