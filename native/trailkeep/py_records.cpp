// SPDX-License-Identifier: MIT
// Records and Python values by the json encoder's rules (py_records.h).
#include "trailkeep/py_records.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tooling/pytool.h"
#include "trailkeep/json_writer.h"
#include "trailkeep/stack_room.h"

namespace orvela::trailkeep::binding {

namespace tk = orvela::trailkeep;

namespace {


// The caller's object behind a value the files cannot hold. Dropped records may be released on any
// thread, so the reference is given back under the GIL.
class PyForeign final : public tk::ForeignObject {
 public:
  explicit PyForeign(py::handle h) : obj_(py::reinterpret_borrow<py::object>(h)) {}
  ~PyForeign() override {
    if (PyGILState_Check()) {
      obj_ = py::object();
    } else if (!Py_IsInitialized() || Py_IsFinalizing()) {
      obj_.release();  // the interpreter is going away and takes its objects with it
    } else {
      py::gil_scoped_acquire gil;
      obj_ = py::object();
    }
  }
  const py::object& get() const { return obj_; }

 private:
  py::object obj_;
};

// Text in UTF-8, lone surrogates carried through (surrogatepass), so a text comes back exactly as given.
std::string utf8_of(PyObject* s) {
  Py_ssize_t n = 0;
  if (const char* p = PyUnicode_AsUTF8AndSize(s, &n)) return std::string(p, static_cast<size_t>(n));
  PyErr_Clear();
  py::object b = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(s, "utf-8", "surrogatepass"));
  if (!b) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(b.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(b.ptr())));
}

py::object text_of_utf8(const std::string& s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogatepass");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

tk::Unencodable unencodable(tk::EncodeErrorKind kind, std::string message, py::handle original) {
  return {kind, std::move(message), std::make_shared<const PyForeign>(original)};
}

// o.__class__.__name__, the name the encoder's error text uses.
std::string class_name(py::handle o) {
  PyObject* cls = PyObject_GetAttrString(o.ptr(), "__class__");
  if (cls) {
    PyObject* name = PyObject_GetAttrString(cls, "__name__");
    Py_DECREF(cls);
    if (name && PyUnicode_Check(name)) {
      std::string s = utf8_of(name);
      Py_DECREF(name);
      return s;
    }
    Py_XDECREF(name);
  }
  PyErr_Clear();
  return Py_TYPE(o.ptr())->tp_name;
}

// The decimal text of any int, by int.__repr__ (an int subclass's own repr is not used); nullopt with
// `error` set when the interpreter refuses it (more digits than sys.get_int_max_str_digits()).
std::optional<std::string> int_digits(PyObject* o, std::string& error) {
  py::object r = py::reinterpret_steal<py::object>(PyLong_Type.tp_repr(o));
  if (r) return utf8_of(r.ptr());
  if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
  py::error_already_set e;
  error = py::str(e.value());
  return std::nullopt;
}

// Containers on the path being walked, for the encoder's cycle check: a record nests a few levels, so
// the first kListed levels are searched in order, without allocating; the levels past them are kept in
// a set, so a deep value stays linear.
class OpenPath {
 public:
  bool enter(PyObject* o) {
    const size_t listed = std::min(depth_, kListed);
    for (size_t i = 0; i < listed; ++i)
      if (listed_[i] == o) return false;
    if (depth_ < kListed) {
      listed_[depth_] = o;
    } else {
      if (!deep_.insert(o).second) return false;
      deep_path_.push_back(o);
    }
    ++depth_;
    return true;
  }
  void leave() {
    --depth_;
    if (depth_ >= kListed) {
      deep_.erase(deep_path_.back());
      deep_path_.pop_back();
    }
  }

 private:
  static constexpr size_t kListed = 32;
  PyObject* listed_[kListed] = {};
  size_t depth_ = 0;
  std::vector<PyObject*> deep_path_;
  std::unordered_set<PyObject*> deep_;
};

// Python object -> record tree, by the rules of json.dumps(..., ensure_ascii=False).
class ToRecord {
 public:
  tk::JsonValue value(PyObject* o, int depth = 0) {
    if (o == Py_None) return nullptr;
    if (o == Py_True) return true;
    if (o == Py_False) return false;
    if (PyUnicode_Check(o)) return utf8_of(o);
    if (PyLong_Check(o)) {
      int overflow = 0;
      const long long i = PyLong_AsLongLongAndOverflow(o, &overflow);
      if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
      if (!overflow) return static_cast<int64_t>(i);
      std::string error;
      if (auto digits = int_digits(o, error)) return tk::BigInt{std::move(*digits)};
      return unencodable(tk::EncodeErrorKind::Value, error, o);
    }
    if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
    const bool is_seq = PyList_Check(o) || PyTuple_Check(o);
    const bool is_dict = !is_seq && PyDict_Check(o);
    if (!is_seq && !is_dict) {
      return unencodable(tk::EncodeErrorKind::Type, "Object of type " + class_name(o) + " is not JSON serializable",
                         o);
    }
    if (depth >= tk::kMaxJsonNesting || tk::stack_is_low()) {
      return unencodable(tk::EncodeErrorKind::Recursion,
                         "maximum recursion depth exceeded while encoding a JSON object", o);
    }
    if (!open_.enter(o)) return unencodable(tk::EncodeErrorKind::Value, "Circular reference detected", o);
    struct Close {
      OpenPath& open;
      ~Close() { open.leave(); }
    } close{open_};
    return is_seq ? array(o, depth + 1) : object(o, depth + 1);
  }

 private:
  tk::JsonValue array(PyObject* o, int depth) {
    tk::JsonArray out;
    out.reserve(static_cast<size_t>(PySequence_Fast_GET_SIZE(o)));
    // Re-read the size each time, as the encoder does; converting an item cannot shrink a list under us
    // without running Python code, but a dict subclass's items() could.
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) {
      py::object item = py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(o, i));
      out.push_back(value(item.ptr(), depth));
    }
    return out;
  }

  tk::JsonValue object(PyObject* o, int depth) {
    tk::JsonObject out;
    if (PyDict_CheckExact(o)) {
      out.reserve(static_cast<size_t>(PyDict_GET_SIZE(o)));
      Py_ssize_t pos = 0;
      PyObject *k, *v;
      while (PyDict_Next(o, &pos, &k, &v)) {
        py::object key = py::reinterpret_borrow<py::object>(k), val = py::reinterpret_borrow<py::object>(v);
        out.push_back(member(key.ptr(), val.ptr(), depth));
      }
      return out;
    }
    // A dict subclass is read through its items(), as the encoder reads it.
    py::object items = py::reinterpret_steal<py::object>(PyMapping_Items(o));
    if (!items) throw py::error_already_set();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
      PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
      if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) throw py::value_error("items must return 2-tuples");
      out.push_back(member(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1), depth));
    }
    return out;
  }

  tk::JsonMember member(PyObject* k, PyObject* v, int depth) {
    tk::JsonMember m;
    if (PyUnicode_Check(k)) {
      m.key = utf8_of(k);
    } else if (PyFloat_Check(k)) {
      m.key = tk::json_float_text(PyFloat_AS_DOUBLE(k));
    } else if (k == Py_True) {
      m.key = "true";
    } else if (k == Py_False) {
      m.key = "false";
    } else if (k == Py_None) {
      m.key = "null";
    } else if (PyLong_Check(k)) {
      std::string error;
      if (auto digits = int_digits(k, error))
        m.key = std::move(*digits);
      else
        m.bad_key = std::make_shared<const tk::Unencodable>(unencodable(tk::EncodeErrorKind::Value, error, k));
    } else {
      char msg[160];
      std::snprintf(msg, sizeof msg, "keys must be str, int, float, bool or None, not %.100s", Py_TYPE(k)->tp_name);
      m.bad_key = std::make_shared<const tk::Unencodable>(unencodable(tk::EncodeErrorKind::Type, msg, k));
    }
    m.value = value(v, depth);
    return m;
  }

  OpenPath open_;
};

// Python object -> the text json.dumps(..., ensure_ascii=False) writes, for the values a record
// usually holds, without building the record tree. It gives up (false) wherever the tree would hold
// something the files cannot, or where the encoder would run the caller's code (a dict subclass's
// items()), before running any: the caller then takes the tree's way, which sees the same values.
class ToLine {
 public:
  explicit ToLine(std::string& out) : out_(out) {}

  bool value(PyObject* o, int depth = 0) {
    if (o == Py_None) return put("null");
    if (o == Py_True) return put("true");
    if (o == Py_False) return put("false");
    if (PyUnicode_Check(o)) return text(o);
    if (PyLong_Check(o)) {
      int overflow = 0;
      const long long i = PyLong_AsLongLongAndOverflow(o, &overflow);
      if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
      if (overflow) return false;
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, i);
      out_.append(buf, r.ptr);
      return true;
    }
    if (PyFloat_Check(o)) return put(tk::json_float_text(PyFloat_AS_DOUBLE(o)));
    const bool is_seq = PyList_Check(o) || PyTuple_Check(o);
    if (!is_seq && !PyDict_CheckExact(o)) return false;
    if (depth >= tk::kMaxJsonNesting || tk::stack_is_low() || !open_.enter(o)) return false;
    struct Close {
      OpenPath& open;
      ~Close() { open.leave(); }
    } close{open_};
    return is_seq ? array(o, depth + 1) : object(o, depth + 1);
  }

  bool text(PyObject* s) {
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(s, &n);
    if (!p) {
      PyErr_Clear();  // lone surrogates: the tree's way reports them
      return false;
    }
    tk::json_append_string(out_, std::string_view(p, static_cast<size_t>(n)));
    return true;
  }

 private:
  bool put(std::string_view t) {
    out_ += t;
    return true;
  }

  bool array(PyObject* o, int depth) {
    out_ += '[';
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) {
      if (i) out_ += ", ";
      if (!value(PySequence_Fast_GET_ITEM(o, i), depth)) return false;
    }
    out_ += ']';
    return true;
  }

  bool object(PyObject* o, int depth) {
    out_ += '{';
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    bool first = true;
    while (PyDict_Next(o, &pos, &k, &v)) {
      if (!first) out_ += ", ";
      first = false;
      if (!key(k)) return false;
      out_ += ": ";
      if (!value(v, depth)) return false;
    }
    out_ += '}';
    return true;
  }

  bool key(PyObject* k) {
    if (PyUnicode_Check(k)) return text(k);
    if (PyFloat_Check(k)) {
      tk::json_append_string(out_, tk::json_float_text(PyFloat_AS_DOUBLE(k)));
    } else if (k == Py_True || k == Py_False || k == Py_None) {
      tk::json_append_string(out_, k == Py_True ? "true" : k == Py_False ? "false" : "null");
    } else if (PyLong_Check(k)) {
      std::string error;
      auto digits = int_digits(k, error);
      if (!digits) return false;
      tk::json_append_string(out_, *digits);
    } else {
      return false;
    }
    return true;
  }

  std::string& out_;
  OpenPath open_;
};

}  // namespace

std::string fs_encode(const py::handle& s) {
  py::object b = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(s.ptr()));
  if (!b) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(b.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(b.ptr())));
}

py::object fs_decode(const std::string& s) { return pytool::py_fsdecode(s); }

tk::JsonValue to_record(py::handle o) { return ToRecord().value(o.ptr()); }

// Record tree -> Python objects: a fresh copy, with the caller's own object where the files could not hold it.
py::object to_python(const tk::JsonValue& v) {
  const bool container = v.kind() == tk::JsonKind::Array || v.kind() == tk::JsonKind::Object;
  if (container && tk::stack_is_low()) {
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while reading a logged record");
    throw py::error_already_set();
  }
  switch (v.kind()) {
    case tk::JsonKind::Null: return py::none();
    case tk::JsonKind::Bool: return py::bool_(v.as_bool());
    case tk::JsonKind::Int: return py::reinterpret_steal<py::object>(PyLong_FromLongLong(v.as_int()));
    case tk::JsonKind::BigInt: {
      PyObject* o = PyLong_FromString(v.as_big_int().digits.c_str(), nullptr, 10);
      if (!o) throw py::error_already_set();
      return py::reinterpret_steal<py::object>(o);
    }
    case tk::JsonKind::Float: return py::float_(v.as_float());
    case tk::JsonKind::Text: return text_of_utf8(v.as_text());
    case tk::JsonKind::Array: {
      const auto& a = v.as_array();
      py::list out(a.size());
      for (size_t i = 0; i < a.size(); ++i) out[i] = to_python(a[i]);
      return out;
    }
    case tk::JsonKind::Object: {
      py::dict out;
      for (const auto& m : v.as_object()) {
        py::object key = m.bad_key ? static_cast<const PyForeign&>(*m.bad_key->original).get() : text_of_utf8(m.key);
        out[key] = to_python(m.value);
      }
      return out;
    }
    case tk::JsonKind::Unencodable: return static_cast<const PyForeign&>(*v.as_unencodable().original).get();
  }
  return py::none();
}

py::dict to_python(const tk::ToolCallRecord& r) {
  // A record kept as its line reads back as the interpreter's json reads it, which gives the values the
  // tree would have given.
  if (!r.line.empty()) return py::module_::import("json").attr("loads")(text_of_utf8(r.line));
  py::dict d;
  d["timestamp"] = text_of_utf8(r.timestamp);
  d["tool"] = to_python(r.tool);
  d["arguments"] = to_python(r.arguments);
  d["success"] = to_python(r.success);
  d["duration_ms"] = to_python(r.duration_ms);
  d["error"] = to_python(r.error);
  d["result"] = to_python(r.result);
  return d;
}

namespace {

// The record as its line, written straight from the caller's values; nullopt where the tree must be
// built instead. Only a float duration and a result kept as it is qualify, so str() and round() of
// anything else still run once, on the tree's way.
std::optional<tk::ToolCallRecord> tool_call_as_line(py::handle tool_name, py::handle arguments, py::handle result,
                                                    py::handle success, py::handle duration_ms, py::handle error) {
  PyObject* r = result.ptr();
  const bool kept = r == Py_None || PyDict_Check(r) || PyList_Check(r) || PyUnicode_Check(r) || PyLong_Check(r) ||
                    PyFloat_Check(r);
  if (!PyFloat_CheckExact(duration_ms.ptr()) || !kept) return std::nullopt;
  tk::ToolCallRecord rec;
  std::string& out = rec.line;
  out.reserve(1024);
  out += "{\"timestamp\": ";
  tk::json_append_string(out, tk::utc_timestamp());
  ToLine line(out);
  out += ", \"tool\": ";
  if (!line.value(tool_name.ptr())) return std::nullopt;
  out += ", \"arguments\": ";
  if (!line.value(arguments.ptr())) return std::nullopt;
  out += ", \"success\": ";
  if (!line.value(success.ptr())) return std::nullopt;
  out += ", \"duration_ms\": ";
  out += tk::json_float_text(tk::duration_ms_kept(PyFloat_AS_DOUBLE(duration_ms.ptr())));
  out += ", \"error\": ";
  if (!line.value(error.ptr())) return std::nullopt;
  out += ", \"result\": ";
  if (r == Py_None)
    out += "\"None\"";
  else if (!line.value(r))
    return std::nullopt;
  out += '}';
  return rec;
}

}  // namespace

tk::ToolCallRecord tool_call_record(py::handle tool_name, py::handle arguments, py::handle result, py::handle success,
                                    py::handle duration_ms, py::handle error) {
  if (auto rec = tool_call_as_line(tool_name, arguments, result, success, duration_ms, error)) return std::move(*rec);
  tk::JsonValue duration = PyFloat_CheckExact(duration_ms.ptr())
                               ? tk::JsonValue(PyFloat_AS_DOUBLE(duration_ms.ptr()))
                               : to_record(py::module_::import("builtins").attr("round")(duration_ms, 2));
  PyObject* r = result.ptr();
  const bool keep = r == Py_None || PyDict_Check(r) || PyList_Check(r) || PyUnicode_Check(r) || PyLong_Check(r) ||
                    PyFloat_Check(r);
  tk::JsonValue result_value = keep ? to_record(result) : tk::JsonValue(utf8_of(py::str(result).ptr()));
  return tk::make_tool_call_record(to_record(tool_name), to_record(arguments), std::move(result_value),
                                   to_record(success), std::move(duration), to_record(error));
}

tk::TrajectoryRecord trajectory_record(py::handle messages, py::handle tools_schema, py::handle metadata) {
  // A part that is false as a value (None, an empty dict or list) is left out of the record.
  auto record_if_any = [](py::handle o) -> std::optional<tk::JsonValue> {
    const int truth = PyObject_IsTrue(o.ptr());
    if (truth < 0) throw py::error_already_set();
    if (!truth) return std::nullopt;
    return to_record(o);
  };
  std::optional<tk::JsonValue> meta = record_if_any(metadata);
  std::optional<tk::JsonValue> tools = record_if_any(tools_schema);
  return tk::make_trajectory_record(to_record(messages), std::move(tools), std::move(meta));
}

}  // namespace orvela::trailkeep::binding
