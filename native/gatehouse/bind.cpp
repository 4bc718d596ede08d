// SPDX-License-Identifier: MIT
// orvela._gatehouse: the entry the launcher Vantrel_MCP.exe runs (main), its installation folder
// (_app_dir) and the plug-in installer (_install_plugin). Each entry module is imported only when its
// mode is chosen, so the launcher starts the panel without loading the tool server, and the installer
// imports the host bridge only when it registers the library.
//
// The installer writes the library's configuration in the one form the library reads intact whatever
// the installation folder is called: UTF-16LE with a byte-order mark, and with SrcDir (the folder the
// panel runs in) besides PythonExe and ProjectRoot. It registers the library by its own path: an entry of
// the same file name from another folder is not taken for it (the host would keep starting the old
// library), but named in a warning.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <limits.h>
#include <memory>
#include <string>
#include <vector>

#include "common/replace_file.h"
#include "gatehouse/entry_rules.h"

namespace py = pybind11;
namespace gh = orvela::gatehouse;

namespace {

constexpr const char* kFolderName = "ZU-Dizozivor MCP";
constexpr const char* kLibraryFile = "Vantrel_MCP.rtw";

py::object app_dir() {
  py::module_ sys = py::module_::import("sys");
  py::module_ pathlib = py::module_::import("pathlib");
  if (py::hasattr(sys, "frozen") && py::bool_(sys.attr("frozen")))
    return pathlib.attr("Path")(sys.attr("executable")).attr("resolve")().attr("parent");
  // The module lies in <root>/src/orvela: the installation folder is the root, two levels above.
  py::object file = py::module_::import("orvela._gatehouse").attr("__file__");
  return pathlib.attr("Path")(file).attr("resolve")().attr("parents")[py::int_(2)];
}

// A path as the host's entries are compared: links resolved, backslashes read as slashes, letter case
// kept (the file system tells case apart).
std::string normalised(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string entry_path(const py::object& entry) {
  try {
    py::object p = entry.attr("PathName");
    if (p.is_none()) return "";
    return py::str(p);
  } catch (const py::error_already_set&) {
    return "";
  }
}

void try_set(const py::object& obj, const char* name, const py::object& value) {
  try {
    py::setattr(obj, name, value);
  } catch (const py::error_already_set&) {
    // Each setting on its own: a host that refuses one still gets the others.
  }
}

struct Registration {
  std::string registered;           // PathName of the entry the settings were applied to
  std::vector<std::string> stale;   // same-named entries of other folders that remain
};

// The registration job on the COM thread; answers the library path.
std::string do_register(py::object session, const std::string& library, const std::shared_ptr<Registration>& out) {
  py::tuple apis = session.attr("ensure_connected")(py::arg("visible") = true);
  py::object api7 = apis[1];
  py::object docs = api7.attr("Documents");
  if (py::int_(docs.attr("Count")).cast<long long>() == 0) {
    py::object c2d = session.attr("c2d");
    py::object kind = py::getattr(c2d, "ksDocumentPart", py::int_(4));
    docs.attr("Add")(kind, true);
  }
  py::object mgr = api7.attr("LibraryManager");
  try {
    mgr.attr("AddFolder")(kFolderName);
  } catch (const py::error_already_set&) {
    // The folder exists from an earlier install.
  }
  try_set(mgr, "ActiveFolder", py::str(kFolderName));
  py::object libs = mgr.attr("ProceduresLibraries");
  const std::string wanted = normalised(library);

  auto search = [&]() -> py::object {
    out->stale.clear();
    py::object found = py::none();
    long long count = py::int_(libs.attr("Count")).cast<long long>();
    for (long long i = 0; i < count; ++i) {
      py::object e = libs.attr("Item")(i);
      if (e.is_none()) continue;
      std::string p = entry_path(e);
      if (!p.empty() && normalised(p) == wanted) {
        if (found.is_none()) {
          found = e;
          out->registered = p;
        }
      } else if (lower(p).find("vantrel_mcp.rtw") != std::string::npos) {
        out->stale.push_back(p);
      }
    }
    return found;
  };

  py::object entry = search();
  if (entry.is_none()) {
    libs.attr("Add")(library, kFolderName);
    entry = search();
  }
  if (!entry.is_none()) {
    try_set(entry, "Attach", py::bool_(true));
    try_set(entry, "Enable", py::bool_(true));
    try_set(entry, "AutoStartStatus", py::int_(1));
  }
  return library;
}

void print(const std::string& line) { py::print(line, py::arg("flush") = true); }

[[noreturn]] void exit_status(int status) {
  py::module_::import("sys").attr("exit")(status);
  throw std::logic_error("sys.exit returned");  // never reached: sys.exit raises SystemExit
}

// Writes the plug-in's configuration whole through the floor's one writer. A link at its name (ours or
// planted) is refused rather than replaced: the configuration names the program the host starts, so the
// user learns that something else stood there. Either failure raises OSError naming the path.
void write_config(const std::string& ini, const std::string& bytes) {
  std::string error;
  {
    py::gil_scoped_release unlocked;
    struct stat st {};
    if (::lstat(ini.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      error = "Vantrel_MCP.ini — ссылка; конфиг не записан: " + ini;
    } else {
      try {
        orvela::platform::replace_file(ini, bytes, orvela::platform::kUsualFileMode,
                                       orvela::platform::FlushKind::file_and_folder);
      } catch (const std::system_error& e) {
        error = "Конфиг плагина не записан: " + ini + ": " + std::strerror(e.code().value());
      }
    }
  }
  if (!error.empty()) {
    PyErr_SetString(PyExc_OSError, error.c_str());
    throw py::error_already_set();
  }
}

void install_plugin() {
  py::module_ sys = py::module_::import("sys");
  py::object root = app_dir();
  bool frozen = py::hasattr(sys, "frozen") && py::bool_(sys.attr("frozen"));
  py::object pathlib_path = py::module_::import("pathlib").attr("Path");
  py::object program = frozen ? pathlib_path(sys.attr("executable")).attr("resolve")()
                              : root.attr("__truediv__")("Vantrel_MCP.exe");
  std::string library = py::str(root.attr("__truediv__")(kLibraryFile));
  std::string ini = py::str(root.attr("__truediv__")("Vantrel_MCP.ini"));
  std::string root_text = py::str(root);
  std::string src = py::str(root.attr("__truediv__")("src"));
  std::string nl = py::str(py::module_::import("os").attr("linesep"));

  // UTF-16LE with its mark, the form the library reads without the system's code page.
  std::string text = "[Paths]" + nl + "PythonExe=" + std::string(py::str(program)) + nl + "ProjectRoot=" +
                     root_text + nl + "SrcDir=" + src + nl;
  py::bytes data = py::bytes("\xFF\xFE", 2) + py::str(text).attr("encode")("utf-16-le");
  write_config(ini, data.cast<std::string>());
  print("[OK] Создан конфиг плагина: " + ini);

  if (!py::bool_(pathlib_path(library).attr("is_file")())) {
    print("[ERROR] Не найден файл " + library);
    exit_status(1);
  }

  py::object worker = py::module_::import("orvela.hostlink").attr("kompas_worker");
  auto outcome = std::make_shared<Registration>();
  py::cpp_function job([library, outcome](py::object session) { return do_register(session, library, outcome); });
  py::object result = worker.attr("execute")(job);

  for (const auto& p : outcome->stale)
    print("[WARN] В КОМПАС-3D осталась библиотека с тем же именем из другой папки: " + p);
  if (outcome->registered.empty()) {
    print("[ERROR] " + library + ": КОМПАС-3D принял библиотеку, но её нет в списке прикладных библиотек; "
          "настройки не применены.");
    exit_status(1);
  }
  (void)result;
  print("[OK] Плагин зарегистрирован в КОМПАС-3D: " + outcome->registered);
}

void main_entry() {
  py::module_ sys = py::module_::import("sys");
  py::list argv = sys.attr("argv");
  std::vector<std::string> args;
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(py::str(argv[i]));
  gh::EntryChoice choice = gh::choose_entry(args);
  py::list new_argv;
  new_argv.append(argv.size() ? py::object(argv[0]) : py::object(py::str("")));
  for (const auto& a : choice.forwarded) new_argv.append(a);
  sys.attr("argv") = new_argv;
  switch (choice.kind) {
    case gh::EntryKind::Install:
      install_plugin();
      break;
    case gh::EntryKind::Panel:
      py::module_::import("orvela.sidekeel").attr("main")();
      break;
    case gh::EntryKind::Server:
      py::module_::import("orvela.server").attr("main")();
      break;
    case gh::EntryKind::Web:
      py::module_::import("orvela.web_app").attr("main")();
      break;
  }
}

}  // namespace

PYBIND11_MODULE(_gatehouse, m) {
  m.doc() = "Вход запускателя Vantrel_MCP: панель, сервер MCP, веб-интерфейс или установка плагина.";
  m.def("_app_dir", &app_dir, "Папка установки: папка запускателя, иначе корень над src/orvela.");
  m.def("main", &main_entry,
        "Выбирает режим по командной строке (-m модуль, --install-plugin, --mcp, --panel, --web), "
        "переписывает sys.argv и вызывает выбранный вход.");
  m.def("_install_plugin", &install_plugin,
        "Пишет Vantrel_MCP.ini и регистрирует Vantrel_MCP.rtw в менеджере библиотек КОМПАС-3D.");
}
