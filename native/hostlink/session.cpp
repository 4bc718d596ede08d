// SPDX-License-Identifier: MIT
#include "hostlink/session.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "automation/client/client.h"
#include "common/platform.h"
#include "common/pycompat.h"
#include "hostlink/discovery.h"
#include "hostlink/error_texts.h"
#include "hostlink/host_loss.h"
#include "hostlink/fallback_constants.h"
#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"

namespace orvela::hostlink {
namespace fs = std::filesystem;

// Implements the session as functions over a Python object's attributes: the Bin folder, two
// constant sets, two wrapper modules and the api5/api7 pair. Construction fills in the folder and
// constants and leaves the rest None; session_ensure_connected later loads the wrappers, checks or
// makes the connection, and returns the pair. The document functions go through it on each call,
// while the error functions use only the connection already held. init_module_state must run
// before a session is made, since sessions borrow the fallback classes and the error table it
// creates.
double g_start_poll_seconds = 1.5;

namespace {

const char* const kProgId5 = "Kompas.Application.5";
const char* const kProgId7 = "Kompas.Application.7";
const char* const kApi5Guid = "{0422828C-F174-495E-AC5D-D31014DBBE87}";
const char* const kApi7Guid = "{69AC2981-37C0-4379-84FD-5DD2F3C0A520}";

// Module-lifetime objects, held as plain handles: they must never be released by C++ static
// destruction, which runs after the interpreter has gone.
py::handle g_fallback_2d, g_fallback_3d, g_hostlink_module;

// Imported at the call, so creating a session does not load the automation client.
py::object automation() { return py::module_::import("orvela._automation"); }

py::object make_constant_class(const char* name, const std::vector<std::pair<const char*, int>>& table) {
  py::dict ns;
  for (const auto& [k, v] : table) ns[k] = py::int_(v);
  ns["__module__"] = "orvela.hostlink";
  // Calls type(name, (), ns), which makes each table row a class attribute, read the same way as a
  // constant from a loaded file.
  return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(name, py::tuple(), ns);
}

// Runs the constant file at `path` as a module of its own (never through the module search path)
// and returns its object `constants`, or nullopt when the file is missing or lacks it.
std::optional<py::object> load_constant_file(const std::string& path, const char* module_name) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  try {
    auto util = py::module_::import("importlib.util");
    py::object spec = util.attr("spec_from_file_location")(module_name, path);
    if (spec.is_none()) return std::nullopt;
    py::object mod = util.attr("module_from_spec")(spec);
    spec.attr("loader").attr("exec_module")(mod);
    if (!pytool::has_attr(mod, "constants")) return std::nullopt;
    return mod.attr("constants");
  } catch (py::error_already_set& e) {
    // An ordinary failure while running the file counts as a missing file, so the caller falls
    // back to the built-in set; other errors pass through.
    if (!pytool::ordinary_error(e)) throw;
    return std::nullopt;
  }
}

bool env_visible_default() {
  // Unset means visible. After stripping, just "0", "false" and "False" turn it off, so "FALSE",
  // "no" or an empty value still mean visible.
  std::string v = platform::env("KOMPAS_VISIBLE").value_or("1");
  const std::string t = py_strip(v);
  return !(t == "0" || t == "false" || t == "False");
}

}  // namespace

py::object fallback_2d() { return py::reinterpret_borrow<py::object>(g_fallback_2d); }
py::object fallback_3d() { return py::reinterpret_borrow<py::object>(g_fallback_3d); }

void init_module_state(py::module_& m) {
  // The extra reference keeps the module reachable for the error table lookup in
  // session_check_last_error.
  g_hostlink_module = m.inc_ref();
  // release() hands the reference to the plain handle, so no C++ destructor drops it.
  g_fallback_2d = make_constant_class("FallbackConstants2D", fallback_constants_2d()).release();
  g_fallback_3d = make_constant_class("FallbackConstants3D", fallback_constants_3d()).release();
  m.attr("FallbackConstants2D") = g_fallback_2d;
  m.attr("FallbackConstants3D") = g_fallback_3d;
  py::dict table;
  for (const auto& [code, text] : host_error_table()) table[py::int_(code)] = py::str(text);
  m.attr("KOMPAS_3D_ERROR_MESSAGES") = table;
  m.attr("KAPI5_GUID") = kApi5Guid;
  m.attr("KAPI7_GUID") = kApi7Guid;
}

void session_init(py::object self) {
  auto bin = discover_kompas_bin();
  self.attr("kompas_bin") = bin ? py::object(py::str(*bin)) : py::object(py::none());
  self.attr("c2d") = g_fallback_2d;
  self.attr("c3d") = g_fallback_3d;
  self.attr("mod5") = py::none();
  self.attr("mod7") = py::none();
  self.attr("api5") = py::none();
  self.attr("api7") = py::none();
  // Runs last because it reads kompas_bin, and goes through the attribute so that a Python
  // override is honoured.
  self.attr("_load_constants")();
}

void session_load_constants(py::object self) {
  py::object bin = self.attr("kompas_bin");
  std::optional<py::object> c2d, c3d;
  if (!bin.is_none() && py::len(bin) > 0) {
    std::string dir = bin.cast<std::string>();
    c2d = load_constant_file((fs::path(dir) / "constants.py").string(), "orvela._host_constants");
    c3d = load_constant_file((fs::path(dir) / "constants3d.py").string(), "orvela._host_constants3d");
  }
  // Each set falls back separately: a folder with a usable constants.py but no constants3d.py
  // gives c2d from the file and the built-in c3d.
  self.attr("c2d") = c2d ? *c2d : fallback_2d();
  self.attr("c3d") = c3d ? *c3d : fallback_3d();
}

py::tuple session_ensure_connected(py::object self, py::object visible) {
  py::object com = automation();

  // Typed wrappers, once per session.
  if (self.attr("mod5").is_none() || self.attr("mod7").is_none()) {
    try {
      // If the second load fails, mod7 is still None, so the next call repeats both.
      self.attr("mod5") = com.attr("EnsureModule")(kApi5Guid, 0, 1, 0);
      self.attr("mod7") = com.attr("EnsureModule")(kApi7Guid, 0, 1, 0);
    } catch (py::error_already_set& e) {
      // A refused automation folder is refused with its reason, not as a library that failed to load.
      if (!pytool::ordinary_error(e) || e.matches(PyExc_PermissionError)) throw;
      py::object bin = self.attr("kompas_bin");
      // Without a Bin folder there are no type library files to try, so the first error becomes
      // the reported cause.
      if (bin.is_none() || py::len(bin) == 0) {
        pytool::raise_from(e, PyExc_RuntimeError, "Не удалось загрузить библиотеки типов КОМПАС-3D (kAPI5/kAPI7): " +
                                                       py::str(e.value()).cast<std::string>());
      }
      std::string dir = bin.cast<std::string>();
      for (auto [file, attr] : {std::pair{"kAPI5.tlb", "mod5"}, std::pair{"kAPI7.tlb", "mod7"}}) {
        py::object tlb = com.attr("LoadTypeLib")((fs::path(dir) / file).string());
        py::tuple la = tlb.attr("GetLibAttr")();
        // Element 2 of the attributes is skipped: in pywin32's layout it is the system kind, while
        // the module is chosen by library id, locale, major and minor version.
        self.attr(attr) = com.attr("EnsureModule")(la[0], la[1], la[3], la[4]);
      }
    }
  }

  // Liveness: one property read of a connection we already hold. A host found gone (or not
  // answering) by this read is reported, never quietly replaced: its documents went with it. A
  // connection whose loss was reported before is simply made again.
  bool alive = false;
  if (!self.attr("api7").is_none() && !self.attr("api5").is_none()) {
    // Counts the losses already pending, so that only those added by the read below are blamed on
    // it.
    const size_t losses_before = orvela::automation::pending_host_losses().size();
    try {
      // An accessor is lazy: binding it to an object makes the read happen here.
      py::object build = self.attr("api7").attr("BuildNumber");
      (void)build;
      alive = true;
    } catch (py::error_already_set& e) {
      if (!pytool::ordinary_error(e)) throw;
      // Both halves are cleared before anything is raised, so the next call reconnects instead of
      // probing the dead connection again.
      self.attr("api5") = py::none();
      self.attr("api7") = py::none();
      auto losses = orvela::automation::pending_host_losses();
      // With one loss pending before and two after, the first is erased and the second raised. If
      // none was added, the failed read just leads to a new connection below.
      if (losses.size() > losses_before) {
        losses.erase(losses.begin(), losses.begin() + static_cast<std::ptrdiff_t>(losses_before));
        raise_host_loss(losses, e.value());
      }
    }
  }

  if (!alive) {
    // These stay None until an attach succeeds. One may be filled while the other fails, which is
    // why both are tested before Dispatch.
    py::object raw5 = py::none(), raw7 = py::none();
    auto attach = [&]() -> bool {
      try {
        raw5 = com.attr("GetActiveObject")(kProgId5);
        raw7 = com.attr("GetActiveObject")(kProgId7);
        return true;
      } catch (py::error_already_set& e) {
        // A permission refusal is not a host that has yet to start, so it ends the call instead of
        // being retried.
        if (!pytool::ordinary_error(e) || e.matches(PyExc_PermissionError)) throw;
        return false;
      }
    };
    if (!attach()) {
      std::vector<std::string> exe_candidates;
      py::object bin = self.attr("kompas_bin");
      if (!bin.is_none() && py::len(bin) > 0) {
        // Listed in order of preference: only the first executable found is started.
        for (const char* exe : {"KOMPAS.Exe", "kStudy.Exe"}) {
          fs::path p = fs::path(bin.cast<std::string>()) / exe;
          std::error_code ec;
          if (fs::is_regular_file(p, ec)) exe_candidates.push_back(p.string());
        }
      }
      if (!exe_candidates.empty()) {
        com.attr("_start_process")(exe_candidates.front());
        // At the default 1.5 seconds, twenty attempts sleep for up to 30 seconds, plus the time
        // the attach calls take.
        for (int attempt = 0; attempt < 20; ++attempt) {
          {
            // The GIL is released for the sleep so that other Python threads can run; attach needs
            // it back.
            py::gil_scoped_release nogil;
            std::this_thread::sleep_for(std::chrono::duration<double>(g_start_poll_seconds));
          }
          if (attach()) break;
        }
      }
      // Reached with no executable to start, or when polling ran out without both objects.
      if (raw5.is_none() || raw7.is_none()) {
        raw5 = com.attr("Dispatch")(kProgId5);
        raw7 = com.attr("Dispatch")(kProgId7);
      }
    }
    py::object iid_dispatch = com.attr("IID_IDispatch");
    py::object cls5 = self.attr("mod5").attr("KompasObject");
    // The wrapper class's CLSID names the interface to ask for, and the answer is taken as
    // IDispatch. api7 is set after api5, so a failure between them leaves the pair incomplete and
    // the next call connects again.
    self.attr("api5") = cls5(raw5.attr("QueryInterface")(cls5.attr("CLSID"), iid_dispatch));
    py::object cls7 = self.attr("mod7").attr("IApplication");
    self.attr("api7") = cls7(raw7.attr("QueryInterface")(cls7.attr("CLSID"), iid_dispatch));
  }

  py::object api5 = self.attr("api5"), api7 = self.attr("api7");
  pytool::best_effort([&] {
    bool target = visible.is_none() ? env_visible_default() : py::bool_(visible).cast<bool>();
    // An omitted argument can show a hidden window but never hides one: with the environment
    // default off, the window stays as it is. Hiding takes an explicit false value.
    if (target && !py::bool_(api7.attr("Visible")).cast<bool>()) {
      api7.attr("Visible") = true;
      api5.attr("Visible") = true;
    } else if (!visible.is_none() && !py::bool_(visible).cast<bool>()) {
      api7.attr("Visible") = false;
      api5.attr("Visible") = false;
    }
  });
  // Applied on each call, to a reused connection as well as a new one.
  pytool::best_effort(
      [&] { api7.attr("HideMessage") = pytool::attr_or(self.attr("c2d"), "ksHideMessageYes", py::int_(1)); });
  return py::make_tuple(api5, api7);
}

py::object session_check_last_error(py::object self) {
  py::object api7 = self.attr("api7");
  // Without api7 the answer is None at once, and API5 is not asked.
  if (api7.is_none()) return py::none();
  py::object table = g_hostlink_module.attr("KOMPAS_3D_ERROR_MESSAGES");
  try {
    py::object err = api7.attr("KompasError");
    py::object code = pytool::attr_or(err, "Code", py::int_(0));
    if (py::bool_(code).cast<bool>()) {
      py::object desc = pytool::attr_or(err, "Description", py::str(""));
      std::string code_text = py::str(code).cast<std::string>();
      std::string text;
      // The host's own description comes first, then the table's text for the code, then the
      // generic text.
      if (py::bool_(desc).cast<bool>()) {
        text = py::str(desc).cast<std::string>();
      } else {
        py::object t = table.attr("get")(code);
        text = t.is_none() ? api7_generic_text(code_text) : py::str(t).cast<std::string>();
      }
      err.attr("Clear")();
      return py::str(api7_error_line(code_text, text));
    }
  } catch (py::error_already_set& e) {
    // An ordinary failure here, like a zero code, moves on to the API5 result.
    if (!pytool::ordinary_error(e)) throw;
  }
  py::object api5 = self.attr("api5");
  if (api5.is_none()) return py::none();
  try {
    py::object code = api5.attr("ksReturnResult")();
    if (!py::bool_(code).cast<bool>()) return py::none();
    std::string code_text = py::str(code).cast<std::string>();
    py::object t = table.attr("get")(code);
    std::string text = t.is_none() ? api5_generic_text(code_text) : py::str(t).cast<std::string>();
    return py::str(api5_error_line(code_text, text));
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  }
  return py::none();
}

void session_clear_errors(py::object self) {
  // The interfaces are cleared in separate steps, each skipped when its object is None; for API5
  // the result code is read and discarded.
  if (!self.attr("api7").is_none()) pytool::best_effort([&] { self.attr("api7").attr("KompasError").attr("Clear")(); });
  if (!self.attr("api5").is_none()) pytool::best_effort([&] { self.attr("api5").attr("ksReturnResult")(); });
}

py::tuple session_get_active_doc3d(py::object self) {
  // No visibility is passed, so the environment default applies. Calling through the attribute
  // respects an override.
  py::tuple apps = self.attr("ensure_connected")();
  py::object api5 = apps[0], api7 = apps[1];
  py::object doc5 = api5.attr("ActiveDocument3D")();
  py::object doc7_raw = api7.attr("ActiveDocument");
  if (doc7_raw.is_none() || doc5.is_none())
    throw py::value_error(
        "Нет открытого активного 3D-документа (.m3d или .a3d). Сначала вызовите create_part, "
        "create_assembly или open_document.");
  // A document without a type reads as 0, which matches neither fallback value, 4 for a part or 5
  // for an assembly.
  py::object doc_type = pytool::attr_or(doc7_raw, "DocumentType", py::int_(0));
  py::object c2d = self.attr("c2d");
  py::object part = pytool::attr_or(c2d, "ksDocumentPart", py::int_(4));
  py::object assembly = pytool::attr_or(c2d, "ksDocumentAssembly", py::int_(5));
  if (!doc_type.equal(part) && !doc_type.equal(assembly))
    throw py::value_error("Активный документ имеет тип " + py::str(doc_type).cast<std::string>() +
                          " (не 3D-деталь и не сборка). Активируйте или создайте 3D-модель.");
  // The typed 3D wrapper is applied only after the type check; doc5 is returned as the host gave
  // it.
  py::object doc7 = self.attr("mod7").attr("IKompasDocument3D")(doc7_raw);
  return py::make_tuple(doc5, doc7);
}

py::tuple session_get_top_part(py::object self) {
  py::tuple docs = self.attr("get_active_doc3d")();
  py::object doc5 = docs[0], doc7 = docs[1];
  // Takes the constant from the loaded set, or -1 if that set lacks the name.
  py::object part5 = doc5.attr("GetPart")(pytool::attr_or(self.attr("c3d"), "pTop_Part", py::int_(-1)));
  if (part5.is_none()) throw std::runtime_error("Не удалось получить корневой компонент ksPart 3D-документа.");
  return py::make_tuple(doc5, doc7, part5);
}

py::object session_cast_to(py::object self, py::object obj, py::object target_cls) {
  py::object com = automation();
  if (obj.is_none()) return py::none();
  try {
    // The direct wrap is tried first; if it fails in an ordinary way, the object is asked for the
    // target's interface instead.
    return target_cls(obj);
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  }
  // A wrapper is queried through its inner _oleobj_; an object without one is queried itself. An
  // error from this second route reaches the caller.
  py::object ole = pytool::attr_or(obj, "_oleobj_", obj);
  py::object disp = ole.attr("QueryInterface")(target_cls.attr("CLSID"), com.attr("IID_IDispatch"));
  return target_cls(disp);
}

}  // namespace orvela::hostlink
