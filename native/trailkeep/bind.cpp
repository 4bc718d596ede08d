// SPDX-License-Identifier: MIT
// orvela.trailkeep: the dataset logger as the interpreter sees it. Values arrive as Python objects and are
// turned here into the record tree by the rules of CPython's json encoder (which types are written, how
// keys read, where cycles and nesting stop), so the logic below writes what json.dumps would. An object the
// files cannot hold is kept as itself and shows up again in get_recent_calls. Every call that takes the
// logger's lock runs without the GIL, so no thread ever waits for the lock while holding it.
#include "tooling/py_errors.h"
#include "tooling/pysignature.h"
#include "trailkeep/append_file.h"
#include "trailkeep/dataset_logger.h"
#include "trailkeep/json_writer.h"
#include "trailkeep/stack_room.h"

#include <pybind11/pybind11.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace py = pybind11;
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

// Paths go through the file-system encoding, as os.fsencode/os.fsdecode take them.
std::string fs_encode(const py::handle& s) {
  py::object b = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(s.ptr()));
  if (!b) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(b.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(b.ptr())));
}

py::object fs_decode(const std::string& s) {
  PyObject* o = PyUnicode_DecodeFSDefaultAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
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
    if (!open_.insert(o).second) return unencodable(tk::EncodeErrorKind::Value, "Circular reference detected", o);
    struct Close {
      std::unordered_set<PyObject*>& open;
      PyObject* o;
      ~Close() { open.erase(o); }
    } close{open_, o};
    return is_seq ? array(o, depth + 1) : object(o, depth + 1);
  }

 private:
  tk::JsonValue array(PyObject* o, int depth) {
    tk::JsonArray out;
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

  std::unordered_set<PyObject*> open_;  // containers on the path being converted
};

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

std::optional<std::string> log_dir_arg(const py::object& log_dir) {
  if (log_dir.is_none()) return std::nullopt;
  py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(log_dir.ptr()));
  if (!path) throw py::error_already_set();
  if (!PyUnicode_Check(path.ptr())) throw py::type_error("log_dir must be a text path");
  return fs_encode(path);
}

void record_tool_call(tk::DatasetTrajectoryLogger& self, const py::object& tool_name, const py::object& arguments,
                      const py::object& result, const py::object& success, const py::object& duration_ms,
                      const py::object& error) {
  // round(duration_ms, 2) for anything but a float: an int stays an int, a non-number raises here,
  // before anything is stored.
  tk::JsonValue duration = PyFloat_CheckExact(duration_ms.ptr())
                               ? tk::JsonValue(PyFloat_AS_DOUBLE(duration_ms.ptr()))
                               : to_record(py::module_::import("builtins").attr("round")(duration_ms, 2));
  // Objects, arrays, strings, numbers and booleans are kept; anything else by its display text.
  PyObject* r = result.ptr();
  const bool keep = r == Py_None || PyDict_Check(r) || PyList_Check(r) || PyUnicode_Check(r) || PyLong_Check(r) ||
                    PyFloat_Check(r);
  tk::JsonValue result_value = keep ? to_record(result) : tk::JsonValue(utf8_of(py::str(result).ptr()));
  tk::ToolCallRecord rec = tk::make_tool_call_record(to_record(tool_name), to_record(arguments),
                                                     std::move(result_value), to_record(success),
                                                     std::move(duration), to_record(error));
  py::gil_scoped_release nogil;
  self.record_tool_call(std::move(rec));
}

py::str save_verified_trajectory(tk::DatasetTrajectoryLogger& self, const py::object& messages,
                                 const py::object& tools_schema, const py::object& metadata) {
  // `x or default`: any false value (None, [], {}) takes the default.
  auto given = [](const py::object& o) -> std::optional<tk::JsonValue> {
    if (!PyObject_IsTrue(o.ptr())) {
      if (PyErr_Occurred()) throw py::error_already_set();
      return std::nullopt;
    }
    return to_record(o);
  };
  std::optional<tk::JsonValue> meta = given(metadata);
  std::optional<tk::JsonValue> tools = given(tools_schema);
  tk::TrajectoryRecord rec = tk::make_trajectory_record(to_record(messages), std::move(tools), std::move(meta));
  std::string path;
  {
    py::gil_scoped_release nogil;
    path = self.save_verified_trajectory(rec);
  }
  return fs_decode(path);
}

py::list get_recent_calls(const tk::DatasetTrajectoryLogger& self, const py::object& limit) {
  // list[-limit:] takes any index-like limit; a huge one reads as the whole list.
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(limit.ptr()));
  if (!index) throw py::error_already_set();
  const Py_ssize_t n = PyNumber_AsSsize_t(index.ptr(), nullptr);
  std::vector<std::shared_ptr<const tk::ToolCallRecord>> calls;
  {
    py::gil_scoped_release nogil;
    calls = self.get_recent_calls(n);
  }
  py::list out(calls.size());
  for (size_t i = 0; i < calls.size(); ++i) out[i] = to_python(*calls[i]);
  return out;
}

}  // namespace

PYBIND11_MODULE(trailkeep, m) {
  m.doc() =
      "Dataset logger: tool calls and user-verified conversation trajectories kept as JSON Lines training data.";

  orvela::pytool::register_error_map();

  py::options options;
  options.disable_function_signatures();

  py::class_<tk::DatasetTrajectoryLogger> logger_class(m, "DatasetTrajectoryLogger",
                                          "DatasetTrajectoryLogger(log_dir=None)\n--\n\n"
                                          "Writes tool calls and verified trajectories as JSON Lines into log_dir, "
                                          "else $ORVELA_DATA_DIR, else the installation's data folder.");
  logger_class
      .def(py::init([](const py::object& log_dir) {
             return std::make_unique<tk::DatasetTrajectoryLogger>(log_dir_arg(log_dir));
           }),
           py::arg("log_dir") = py::none(), "__init__(self, log_dir=None)\n--\n\n")
      .def_property_readonly("log_dir", [](const tk::DatasetTrajectoryLogger& s) { return fs_decode(s.log_dir()); })
      .def_property_readonly("calls_log_path",
                             [](const tk::DatasetTrajectoryLogger& s) { return fs_decode(s.calls_log_path()); })
      .def_property_readonly("trajectories_path",
                             [](const tk::DatasetTrajectoryLogger& s) { return fs_decode(s.trajectories_path()); })
      .def("record_tool_call", &record_tool_call, py::arg("tool_name"), py::arg("arguments"), py::arg("result"),
           py::arg("success"), py::arg("duration_ms"), py::arg("error") = py::none(),
           "record_tool_call(self, tool_name, arguments, result, success, duration_ms, error=None)\n--\n\n"
           "Keeps the call among the recent ones and appends it to calls_log_path; output errors are ignored.")
      .def("save_verified_trajectory", &save_verified_trajectory, py::arg("messages"),
           py::arg("tools_schema") = py::none(), py::arg("metadata") = py::none(),
           "save_verified_trajectory(self, messages, tools_schema=None, metadata=None)\n--\n\n"
           "Appends the conversation to trajectories_path and returns that path.")
      .def("get_recent_calls", &get_recent_calls, py::arg("limit") = 50,
           "get_recent_calls(self, limit=50)\n--\n\n"
           "The last `limit` tool-call records of this process, oldest first.");

  // Python functions in front of the bound methods, so a wrong keyword gets the interpreter's own
  // TypeError ("DatasetTrajectoryLogger.get_recent_calls() got an unexpected keyword argument 'n'").
  const py::object none = py::none();
  orvela::pysig::wrap_with_signature(logger_class, "__init__", {"self", {"log_dir", none}});
  orvela::pysig::wrap_with_signature(logger_class, "record_tool_call",
                             {"self", "tool_name", "arguments", "result", "success", "duration_ms", {"error", none}});
  orvela::pysig::wrap_with_signature(logger_class, "save_verified_trajectory",
                             {"self", "messages", {"tools_schema", none}, {"metadata", none}});
  orvela::pysig::wrap_with_signature(logger_class, "get_recent_calls", {"self", {"limit", py::int_(50)}});

  m.attr("trajectory_logger") = m.attr("DatasetTrajectoryLogger")();
}
