// SPDX-License-Identifier: MIT
// The argument check: a walk of one value against its schema, the subset of JSON Schema that the tool
// declarations make (type, anyOf, items, prefixItems with minItems/maxItems, additionalProperties,
// and the empty schema for Any).
#include "argument_check.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/pycompat.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::server {

namespace {

using Json = nlohmann::ordered_json;

// How many faults one refusal lists; the rest are counted.
constexpr size_t kListedFaults = 5;

struct Fault {
  std::string where;     // «dz», «points[2][1]»
  std::string expected;  // "число"
  py::object value;
};

// A module attribute looked up once. Kept in plain pointers set under the GIL, not in a function's
// static: a static's guard held while Python runs could deadlock with a thread waiting for it holding
// the GIL. Left alive at exit.
py::handle cached(const char* module, const char* name) {
  static std::vector<std::pair<std::string, PyObject*>>* found = nullptr;
  if (!found) found = new std::vector<std::pair<std::string, PyObject*>>();
  const std::string key = std::string(module) + "." + name;
  for (const auto& [k, v] : *found) {
    if (k == key) return v;
  }
  PyObject* v = py::object(py::module_::import(module).attr(name)).release().ptr();
  found->emplace_back(key, v);
  return v;
}

bool is_mapping(py::handle v) {
  if (PyDict_Check(v.ptr())) return true;
  return py::isinstance(v, cached("collections.abc", "Mapping"));
}

bool is_sequence(py::handle v) { return PyList_Check(v.ptr()) || PyTuple_Check(v.ptr()); }

// The value as a refusal names its kind, in the words of JSON.
std::string kind_of(py::handle v) {
  if (v.is_none()) return "null";
  if (PyBool_Check(v.ptr())) return "логическое значение";
  if (PyLong_Check(v.ptr()) || PyFloat_Check(v.ptr())) return "число";
  if (PyUnicode_Check(v.ptr())) return "строка";
  if (is_sequence(v)) return "массив";
  if (is_mapping(v)) return "объект";
  return "значение типа " + pytool::py_type_name(v);
}

// The value as JSON text (repr() for what JSON cannot write), cut to a bounded length.
std::string quoted(py::handle v) {
  std::string text;
  try {
    py::handle dumps = cached("json", "dumps");
    text = py::str(dumps(v, py::arg("ensure_ascii") = false, py::arg("default") = cached("builtins", "repr")))
               .cast<std::string>();
  } catch (py::error_already_set&) {
    text = "…";  // a value that even repr() cannot write (a lone surrogate): named by its kind alone
  } catch (py::cast_error&) {
    PyErr_Clear();
    text = "…";
  }
  // Quoted under the one rule of every echoed value (the first 200 characters, then «…»).
  return shorten_for_message(text);
}

// What float() takes: numbers, bools, numeric text, objects with __float__ or __index__.
bool converts_to_float(py::handle v) {
  if (PyLong_Check(v.ptr()) || PyFloat_Check(v.ptr())) return true;  // an int too large for a float is the tool's
  if (v.is_none() || PyBytes_Check(v.ptr()) || is_sequence(v) || is_mapping(v)) return false;
  PyObject* f = PyNumber_Float(v.ptr());
  if (f) {
    Py_DECREF(f);
    return true;
  }
  PyErr_Clear();
  return false;
}

std::string expected_text(const Json& schema);

// Item i of a list or tuple; raises what indexing raises (a list that an in-process caller's __float__
// shortened meanwhile).
py::object item_at(py::handle seq, size_t i) {
  PyObject* item = PySequence_GetItem(seq.ptr(), static_cast<Py_ssize_t>(i));
  if (!item) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(item);
}

std::string type_word(const std::string& type, const Json& schema) {
  if (type == "number") return "число";
  if (type == "integer") return "целое число";
  if (type == "string") return "строка";
  if (type == "boolean") return "логическое значение";
  if (type == "null") return "null";
  if (type == "object") return "объект";
  if (type == "array") {
    if (schema.contains("minItems") && schema.contains("maxItems") && schema["minItems"] == schema["maxItems"]) {
      return "массив из " + schema["minItems"].dump() + " элементов";
    }
    if (schema.contains("items")) {
      const Json& items = schema["items"];
      if (items.value("type", "") == "number") return "массив чисел";
      if (items.value("type", "") == "integer") return "массив целых чисел";
      if (items.value("type", "") == "string") return "массив строк";
      if (items.value("type", "") == "object") return "массив объектов";
      if (items.value("type", "") == "array") return "массив массивов";
    }
    return "массив";
  }
  return type;
}

std::string expected_text(const Json& schema) {
  if (schema.contains("anyOf")) {
    std::string out;
    for (const auto& alt : schema["anyOf"]) out += (out.empty() ? "" : " или ") + expected_text(alt);
    return out;
  }
  return type_word(schema.value("type", ""), schema);
}

// The first fault of `v` against `schema`, if any; `where` names the value.
std::optional<Fault> check_value(const Json& schema, py::handle v, const std::string& where);

// Whether `v` is of the JSON kind a schema's type names, before its items or values are looked at.
bool kind_fits(const std::string& type, py::handle v) {
  if (type == "boolean") return true;  // the tools read a flag by its truth
  if (type == "number" || type == "integer") return converts_to_float(v);
  if (type == "string") return v.is_none() || !(is_sequence(v) || is_mapping(v));
  if (type == "null") return v.is_none();
  if (type == "array") return is_sequence(v);
  if (type == "object") return is_mapping(v);
  return true;
}

std::optional<Fault> check_any_of(const Json& schema, py::handle v, const std::string& where) {
  // An alternative of the value's own kind (the array of an Optional list, say) explains a fault inside
  // the value better than the list of every alternative does.
  std::optional<Fault> inner;
  for (const auto& alt : schema["anyOf"]) {
    auto fault = check_value(alt, v, where);
    if (!fault) return std::nullopt;
    if (!inner && alt.contains("type") && alt["type"] != "null" && kind_fits(alt["type"], v)) inner = fault;
  }
  if (inner) return inner;
  return Fault{where, expected_text(schema), py::reinterpret_borrow<py::object>(v)};
}

std::optional<Fault> check_value(const Json& schema, py::handle v, const std::string& where) {
  if (schema.contains("anyOf")) return check_any_of(schema, v, where);
  if (!schema.contains("type")) return std::nullopt;  // Any
  const std::string type = schema["type"];
  if (!kind_fits(type, v)) return Fault{where, expected_text(schema), py::reinterpret_borrow<py::object>(v)};
  if (type == "array") {
    const auto n = static_cast<size_t>(PySequence_Size(v.ptr()));
    if (schema.contains("prefixItems")) {
      const Json& items = schema["prefixItems"];
      if (n != items.size()) return Fault{where, expected_text(schema), py::reinterpret_borrow<py::object>(v)};
      for (size_t i = 0; i < n; ++i) {
        if (auto f = check_value(items[i], item_at(v, i), where + "[" + std::to_string(i) + "]")) return f;
      }
    } else if (schema.contains("items")) {
      for (size_t i = 0; i < n; ++i) {
        if (auto f = check_value(schema["items"], item_at(v, i), where + "[" + std::to_string(i) + "]")) return f;
      }
    }
  } else if (type == "object" && schema.contains("additionalProperties") && PyDict_Check(v.ptr())) {
    for (auto [key, value] : py::reinterpret_borrow<py::dict>(v)) {
      if (auto f = check_value(schema["additionalProperties"], value, where + "[" + quoted(key) + "]")) return f;
    }
  }
  return std::nullopt;
}

// A keyword name as a refusal quotes it: the text itself, bounded; another key by its repr.
std::string name_text(py::handle key) {
  if (PyUnicode_Check(key.ptr())) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(key.ptr(), &size);
    if (utf8) return shorten_for_message(std::string_view(utf8, static_cast<size_t>(size)));
    PyErr_Clear();
  }
  return quoted(key);
}

}  // namespace

void check_arguments(std::string_view tool, const nlohmann::ordered_json& schema, const py::dict& arguments) {
  const Json& properties = schema["properties"];
  std::vector<std::string> faults;
  bool name_fault = false;
  for (auto [key, value] : arguments) {
    const std::string name = name_text(key);
    const bool known = PyUnicode_Check(key.ptr()) && properties.contains(name);
    if (!known) {
      name_fault = true;
      faults.push_back("лишний аргумент «" + name + "»: у инструмента его нет");
      continue;
    }
    if (auto f = check_value(properties[name], value, name)) {
      faults.push_back("«" + f->where + "» — ожидается " + f->expected + ", получено: " + kind_of(f->value) + " " +
                       quoted(f->value));
    }
  }
  std::vector<std::string> missing;
  for (const auto& required : schema["required"]) {
    const std::string name = required;
    if (!arguments.contains(py::str(name))) missing.push_back("«" + name + "»");
  }
  if (!missing.empty()) {
    name_fault = true;
    std::string listed;
    for (const auto& m : missing) listed += (listed.empty() ? "" : ", ") + m;
    faults.push_back((missing.size() == 1 ? "не задан обязательный аргумент " : "не заданы обязательные аргументы ") +
                     listed);
  }
  if (faults.empty()) return;

  std::string text = "Аргументы не подходят к схеме инструмента " + std::string(tool) + ": ";
  for (size_t i = 0; i < faults.size() && i < kListedFaults; ++i) text += (i ? "; " : "") + faults[i];
  if (faults.size() > kListedFaults) text += "; и ещё " + std::to_string(faults.size() - kListedFaults);
  text += ". Инструмент не выполнялся.";
  if (name_fault) {
    // A wrong or missing name is mended from the list of the right ones.
    std::string names;
    for (auto it = properties.begin(); it != properties.end(); ++it) names += (names.empty() ? "" : ", ") + it.key();
    text += names.empty() ? " Аргументов у него нет." : " Его аргументы: " + names + ".";
  }
  pytool::raise_python(PyExc_TypeError, text);
}

}  // namespace orvela::server
