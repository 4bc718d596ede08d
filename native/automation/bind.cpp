// SPDX-License-Identifier: MIT
// Python face of the automation client, the stand-in of pythoncom/win32com for our host: late-bound
// objects whose attributes and methods are the host's members, apartments, running-object lookup,
// activation, type libraries and the typed wrapper modules generated from them.
//
// A missing member is an AttributeError, so hasattr() and getattr(obj, name, default) behave as with a
// late-bound COM object; a failed call is `com_error` (an ordinary Exception) with hresult and text.
// Every call into the host releases the GIL while it waits.
#include <pybind11/pybind11.h>
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <filesystem>

#include <cerrno>
#include <climits>
#include <system_error>

#include "automation/client/client.h"
#include "automation/client/wrappers.h"
#include "automation/wire/file_trust.h"
#include "automation/wire/registry.h"
#include "automation/wire/typelib.h"
#include "common/platform.h"
#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace py = pybind11;
using namespace orvela;
using namespace orvela::automation;

namespace {

// Module-lifetime objects as plain handles: C++ static destruction runs after the interpreter is gone.
py::handle g_com_error;
py::handle g_missing;

// A late-bound host object.
struct PyIDispatch {
  std::shared_ptr<RemoteObject> obj;
};

// Base of the typed wrapper classes: the same object, reached as one interface of the library.
struct PyDispatchBase : PyIDispatch {};

// A method member read as an attribute: calling it invokes the member.
struct BoundMethod {
  std::shared_ptr<RemoteObject> obj;
  std::string name;
};

[[noreturn]] void raise_com(const ComError& e) {
  PyErr_SetObject(g_com_error.ptr(), py::make_tuple(e.hresult(), e.text(), py::none(), py::none()).ptr());
  throw py::error_already_set();
}

std::shared_ptr<RemoteObject> remote_of(py::handle h) {
  if (py::isinstance<PyIDispatch>(h)) return h.cast<PyIDispatch&>().obj;
  if (orvela::pytool::has_attr(h, "_oleobj_")) {
    py::object o = h.attr("_oleobj_");
    if (py::isinstance<PyIDispatch>(o)) return o.cast<PyIDispatch&>().obj;
  }
  return nullptr;
}

Value to_value(py::handle h) {
  if (h.is_none()) return Value();
  if (PyBool_Check(h.ptr())) return Value(h.ptr() == Py_True);
  if (PyLong_Check(h.ptr())) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(h.ptr(), &overflow);
    if (overflow) throw py::value_error("integer too large for an automation value");
    return Value(static_cast<int64_t>(v));
  }
  if (PyFloat_Check(h.ptr())) return Value(PyFloat_AsDouble(h.ptr()));
  if (PyUnicode_Check(h.ptr())) return Value(h.cast<std::string>());
  if (PyList_Check(h.ptr()) || PyTuple_Check(h.ptr())) {
    ValueArray a;
    for (auto e : h) a.push_back(to_value(e));
    return Value(std::move(a));
  }
  if (auto ro = remote_of(h)) return value_of(ro);
  throw py::type_error("Objects of type '" + std::string(py::str(py::type::handle_of(h).attr("__name__"))) +
                       "' can not be converted to a COM VARIANT");
}

py::object to_python(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return py::none();
    case ValueKind::Bool: return py::bool_(v.as_bool());
    case ValueKind::Int: return py::int_(v.as_int());
    case ValueKind::Double: return py::float_(v.as_double());
    case ValueKind::Text: return py::str(v.as_text());
    case ValueKind::Array: {
      py::tuple t(v.as_array().size());
      for (size_t i = 0; i < v.as_array().size(); ++i) t[i] = to_python(v.as_array()[i]);
      return t;
    }
    case ValueKind::Object: return py::cast(PyIDispatch{object_of(v)});
  }
  return py::none();
}

ValueArray to_args(const py::args& args, bool drop_missing) {
  ValueArray out;
  size_t n = args.size();
  if (drop_missing)
    while (n > 0 && args[n - 1].ptr() == g_missing.ptr()) --n;
  for (size_t i = 0; i < n; ++i) {
    if (args[i].ptr() == g_missing.ptr()) throw py::type_error("a required argument is missing");
    out.push_back(to_value(args[i]));
  }
  return out;
}

// Runs one host call without the GIL, turning the client's errors into Python's.
template <class F>
auto host_call(const std::string& member, F&& f) -> decltype(f()) {
  try {
    py::gil_scoped_release nogil;
    return f();
  } catch (const NoSuchMember&) {
    throw py::attribute_error(member);
  } catch (const ComError& e) {
    raise_com(e);
  }
}

py::object get_attr(const std::shared_ptr<RemoteObject>& obj, const std::string& name) {
  if (name.size() > 1 && name[0] == '_' && name[1] == '_') throw py::attribute_error(name);
  // A method known as one is bound here, without a host call (and without the GIL let go for none).
  bool method = false;
  try {
    method = obj->known_method(name);
  } catch (const ComError& e) {
    raise_com(e);
  }
  if (method) return py::cast(BoundMethod{obj, name});
  try {
    Value v = host_call(name, [&] { return obj->get(name); });
    return to_python(v);
  } catch (const IsMethod&) {
    return py::cast(BoundMethod{obj, name});
  }
}

void set_attr(const std::shared_ptr<RemoteObject>& obj, const std::string& name, py::handle value) {
  ValueArray a{to_value(value)};
  host_call(name, [&] {
    obj->put(name, a);
    return 0;
  });
}

py::object invoke(const std::shared_ptr<RemoteObject>& obj, const std::string& name, const py::args& args,
                  bool drop_missing) {
  ValueArray a = to_args(args, drop_missing);
  return to_python(host_call(name, [&] { return obj->invoke(name, a); }));
}

// invoke_together for Python: each of `calls` is (object, member name, argument sequence). The answers
// come back in order, a failed call's as the exception it alone would have raised (AttributeError for
// a missing member, com_error), so a caller takes defaults for what an object lacks and re-raises the
// rest.
py::list invoke_together_py(py::iterable calls) {
  std::vector<CallRequest> batch;
  for (py::handle c : calls) {
    py::tuple t = py::reinterpret_borrow<py::object>(c).cast<py::tuple>();
    if (t.size() != 3) throw py::type_error("invoke_together expects (object, name, args) triples");
    auto ro = remote_of(t[0]);
    if (!ro) throw py::type_error("invoke_together needs automation objects");
    ValueArray args;
    for (py::handle a : t[2]) args.push_back(to_value(a));
    batch.push_back({ro, t[1].cast<std::string>(), std::move(args)});
  }
  std::vector<CallOutcome> outcomes = host_call("invoke_together", [&] { return invoke_together(batch); });
  py::list out;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].error) {
      out.append(to_python(outcomes[i].value));
      continue;
    }
    try {
      std::rethrow_exception(outcomes[i].error);
    } catch (const NoSuchMember&) {
      out.append(py::reinterpret_steal<py::object>(PyObject_CallFunction(PyExc_AttributeError, "s",
                                                                         batch[i].name.c_str())));
    } catch (const ComError& e) {
      out.append(py::reinterpret_borrow<py::object>(g_com_error)(e.hresult(), e.text(), py::none(), py::none()));
    }
  }
  return out;
}

std::string canonical_iid(const std::string& s) {
  std::string g;
  for (char c : s) g += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (g.empty() || g.front() != '{') g = "{" + g + "}";
  return g;
}

std::string python_version() {
  py::object vi = py::module_::import("sys").attr("version_info");
  return std::to_string(vi.attr("major").cast<int>()) + "." + std::to_string(vi.attr("minor").cast<int>());
}

// Imports the generated module at `path` from its source as read now from the file itself (ours,
// not a link, closed to others); no cached byte code is consulted, as none of it can be vouched for.
py::object import_generated(const std::string& path) {
  auto p = std::filesystem::path(path);
  std::string name = "orvela._automation.gen_py." + p.stem().string();
  py::dict modules = py::module_::import("sys").attr("modules");
  auto os = py::module_::import("os");
  if (modules.contains(name)) {
    py::object m = modules[name.c_str()];
    // A regenerated file replaces the module imported from an older one.
    if (py::hasattr(m, "__file__") && m.attr("__file__").cast<std::string>() == path &&
        py::hasattr(m, "_orvela_mtime") &&
        m.attr("_orvela_mtime").cast<double>() == os.attr("stat")(path).attr("st_mtime").cast<double>())
      return m;
  }
  py::object mtime = os.attr("stat")(path).attr("st_mtime");
  auto source = privfile::read_private(path);
  if (source.kind != privfile::ReadKind::Read) {
    PyErr_SetString(PyExc_ImportError, ("generated module refused (not ours or not a plain file): " + path).c_str());
    throw py::error_already_set();
  }
  auto builtins = py::module_::import("builtins");
  py::object code = builtins.attr("compile")(py::bytes(source.text), path, "exec");
  py::object mod = py::module_::import("types").attr("ModuleType")(name);
  mod.attr("__file__") = path;
  modules[name.c_str()] = mod;
  try {
    builtins.attr("exec")(code, mod.attr("__dict__"));
  } catch (...) {
    modules.attr("pop")(name, py::none());
    throw;
  }
  mod.attr("_orvela_mtime") = mtime;
  return mod;
}

struct PyTypeLib {
  typelib::Library lib;
  std::string path;
};

}  // namespace

PYBIND11_MODULE(_automation, m) {
  m.doc() = "Automation client for the simulated KOMPAS-3D host (late-bound objects, apartments, "
            "running objects, activation, type libraries and typed wrappers).";

  g_com_error = PyErr_NewExceptionWithDoc("orvela._automation.com_error",
                                          "A failed automation call: args are (hresult, text, excepinfo, argerror).",
                                          PyExc_Exception, nullptr);
  m.attr("com_error") = g_com_error;
  py::exec(R"(
def _hr(self): return self.args[0] if self.args else None
def _txt(self): return self.args[1] if len(self.args) > 1 else None
)", m.attr("__dict__"));
  g_com_error.attr("hresult") = py::module_::import("builtins").attr("property")(m.attr("_hr"));
  g_com_error.attr("strerror") = py::module_::import("builtins").attr("property")(m.attr("_txt"));
  py::delattr(m, "_hr");
  py::delattr(m, "_txt");

  orvela::pytool::register_error_map();

  g_missing = py::module_::import("builtins").attr("object")().release();
  m.attr("Missing") = g_missing;
  m.attr("IID_IDispatch") = "{00020400-0000-0000-C000-000000000046}";

  py::class_<BoundMethod>(m, "BoundMethod")
      .def("__call__", [](BoundMethod& b, py::args args) { return invoke(b.obj, b.name, args, false); })
      .def("__repr__", [](BoundMethod& b) { return "<automation method " + b.name + ">"; });

  py::class_<PyIDispatch>(m, "PyIDispatch")
      .def_property_readonly("_oleobj_", [](py::object self) { return self; })
      .def("__getattr__", [](PyIDispatch& d, const std::string& name) { return get_attr(d.obj, name); })
      .def("__setattr__",
           [](PyIDispatch& d, const std::string& name, py::object v) { set_attr(d.obj, name, v); })
      .def("_ApplyTypes_", [](PyIDispatch& d, const std::string& name, py::tuple args) {
        return invoke(d.obj, name, py::args(args), true);
      })
      .def("Invoke", [](PyIDispatch& d, const std::string& name, py::args args) {
        return invoke(d.obj, name, args, false);
      })
      .def("QueryInterface",
           [](PyIDispatch& d, const std::string& iid, py::object) {
             auto ro = host_call("QueryInterface", [&] { return d.obj->query_interface(canonical_iid(iid)); });
             return PyIDispatch{ro};
           },
           py::arg("iid"), py::arg("as_iid") = py::none())
      .def("__eq__", [](PyIDispatch& d, py::object o) {
        auto r = remote_of(o);
        return r && r->connection() == d.obj->connection() && r->id() == d.obj->id();
      })
      .def("__hash__", [](PyIDispatch& d) { return static_cast<py::ssize_t>(d.obj->id()); })
      .def("__bool__", [](PyIDispatch&) { return true; })
      .def("__repr__", [](PyIDispatch& d) { return "<COMObject " + d.obj->iface() + ">"; });

  py::class_<PyDispatchBase, PyIDispatch>(m, "DispatchBaseClass", py::dynamic_attr())
      .def(py::init([](py::object oobj) {
             // Direct wrapping takes automation objects only; anything else is the caller's to query.
             auto ro = py::isinstance<PyIDispatch>(oobj) ? oobj.cast<PyIDispatch&>().obj : nullptr;
             if (!ro)
               throw py::type_error("The object of type '" +
                                    std::string(py::str(py::type::handle_of(oobj).attr("__name__"))) +
                                    "' is not an automation object");
             PyDispatchBase b;
             b.obj = ro;
             return b;
           }),
           py::arg("oobj"))
      .def_property_readonly("_oleobj_", [](PyDispatchBase& d) { return PyIDispatch{d.obj}; })
      .def("__setattr__",
           [](py::object self, const std::string& name, py::object v) {
             if (!name.empty() && name[0] == '_') {
               py::module_::import("builtins").attr("object").attr("__setattr__")(self, name, v);
               return;
             }
             set_attr(self.cast<PyDispatchBase&>().obj, name, v);
           })
      .def("__repr__", [](py::object self) {
        py::object t = py::reinterpret_borrow<py::object>(py::type::handle_of(self));
        return "<" + t.attr("__module__").cast<std::string>() + "." + t.attr("__name__").cast<std::string>() +
               " instance wrapping " + self.cast<PyDispatchBase&>().obj->iface() + ">";
      });

  m.def("CoInitialize", [] { co_initialize(); });
  m.def("CoInitializeEx", [](int) { co_initialize(); }, py::arg("flags") = 0);
  m.def("CoUninitialize", [] { co_uninitialize(); });
  m.def("flush_releases", [] {
    py::gil_scoped_release nogil;
    flush_releases();
  });
  m.def("GetActiveObject", [](const std::string& progid) {
    return PyIDispatch{host_call(progid, [&] { return get_active_object(progid); })};
  }, py::arg("progid"));
  m.def("Dispatch", [](const std::string& progid) {
    return PyIDispatch{host_call(progid, [&] { return create_object(progid); })};
  }, py::arg("progid"));
  m.def("IID", &canonical_iid, py::arg("iid"));
  m.def("invoke_together", &invoke_together_py, py::arg("calls"),
        "Invokes each (object, name, args) in order, sent to the host together: the answers in order, a "
        "failed call's as its exception.");
  m.def("_start_process", [](const std::string& path) {
    try {
      start_process(path);
    } catch (const std::system_error& e) {
      errno = e.code().value();
      PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
      throw py::error_already_set();
    }
  }, py::arg("path"));

  py::class_<PyTypeLib>(m, "PyITypeLib")
      .def("GetLibAttr", [](PyTypeLib& t) {
        return py::make_tuple(t.lib.guid, t.lib.lcid, 1, t.lib.major, t.lib.minor, 8);
      })
      .def_property_readonly("name", [](PyTypeLib& t) { return t.lib.name; });
  m.def("LoadTypeLib", [](const std::string& path) {
    try {
      PyTypeLib t{typelib::load_file(path), std::filesystem::absolute(path).string()};
      // Loading a library from its file registers it, so it can then be asked for by identifier.
      registry::register_typelib(t.lib.guid, t.lib.major, t.lib.minor, t.lib.lcid, {t.path, t.lib.name});
      return t;
    } catch (const privfile::FolderRefused&) {
      throw;  // the folder's own reason, not a library that failed to load
    } catch (const std::exception&) {
      raise_com(ComError(wire::TYPE_E_CANTLOADLIBRARY_, wire::hresult_text(wire::TYPE_E_CANTLOADLIBRARY_)));
    }
  }, py::arg("path"));
  m.def("EnsureModule", [](const std::string& guid, int lcid, int major, int minor) {
    std::string path;
    try {
      path = ensure_wrapper_file(guid, lcid, major, minor, python_version());
    } catch (const ComError& e) {
      raise_com(e);
    }
    return import_generated(path);
  }, py::arg("typelibCLSID"), py::arg("lcid"), py::arg("major"), py::arg("minor"));
  m.def("_reply_timeout", &reply_timeout_seconds);
  m.def("_round_trips", [] { return round_trips(); },
        "The round trips to hosts this thread's apartment has made (a window of invoke_together counts one).");
  // The tool registry lives in the shared library; this module, which every tool module's host access
  // rests on and which imports none of them, shows the tests a read-only copy of it.
  pytool::define_tool_registry_view(m);
  m.def("GetGeneratePath", [] { return generated_dir(python_version()); });
  m.def("test_control", [](py::object obj, py::kwargs kw) {
    auto ro = remote_of(obj);
    if (!ro) throw py::type_error("test_control needs an automation object");
    py::object json = py::module_::import("json");
    auto req = wire::Json::parse(json.attr("dumps")(kw).cast<std::string>());
    return to_python(host_call("ctl", [&] { return ro->control(req); }));
  }, py::arg("obj"));

  // The importing thread gets its apartment, as pythoncom gives the main thread one.
  co_initialize();
}
