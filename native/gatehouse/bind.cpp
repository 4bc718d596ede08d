// SPDX-License-Identifier: MIT
// orvela._gatehouse: the entry the launcher Vantrel_MCP.exe runs (main), its installation folder
// (_app_dir) and the plug-in installer (_install_plugin). Each entry module is imported only when its
// mode is chosen, so the launcher starts the panel without loading the tool server, and the installer
// imports the host bridge only when it registers the library. The rules of both are plain C++
// (entry_rules.h, install_rules.h); this file asks the interpreter and the host.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gatehouse/entry_rules.h"
#include "gatehouse/install_rules.h"
#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"

namespace py = pybind11;
namespace gh = orvela::gatehouse;

namespace {

bool frozen() {
  py::module_ sys = py::module_::import("sys");
  return orvela::pytool::has_attr(sys, "frozen") && py::bool_(sys.attr("frozen"));
}

py::object app_dir() {
  py::module_ sys = py::module_::import("sys");
  py::module_ pathlib = py::module_::import("pathlib");
  if (frozen())
    return pathlib.attr("Path")(sys.attr("executable")).attr("resolve")().attr("parent");
  // The module lies in <root>/src/orvela: the installation folder is the root, two levels above.
  py::object file = py::module_::import("orvela._gatehouse").attr("__file__");
  return pathlib.attr("Path")(file).attr("resolve")().attr("parents")[py::int_(2)];
}

// An entry's PathName, empty when it has none or the host cannot tell it.
std::string entry_path(const py::object& entry) {
  return orvela::pytool::value_or_on_error(
      [&] {
        py::object p = entry.attr("PathName");
        return p.is_none() ? std::string() : std::string(py::str(p));
      },
      std::string());
}

// Each setting on its own: a host that refuses one still gets the others.
void try_set(const py::object& obj, const char* name, const py::object& value) {
  orvela::pytool::best_effort([&] { py::setattr(obj, name, value); });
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
    py::object kind = orvela::pytool::attr_or(c2d, "ksDocumentPart", py::int_(4));
    docs.attr("Add")(kind, true);
  }
  py::object mgr = api7.attr("LibraryManager");
  // The folder may exist from an earlier install.
  orvela::pytool::best_effort([&] { mgr.attr("AddFolder")(gh::kLibraryFolderName); });
  try_set(mgr, "ActiveFolder", py::str(gh::kLibraryFolderName));
  py::object libs = mgr.attr("ProceduresLibraries");

  auto search = [&]() -> py::object {
    std::vector<py::object> entries;
    std::vector<std::string> paths;
    long long count = py::int_(libs.attr("Count")).cast<long long>();
    for (long long i = 0; i < count; ++i) {
      entries.push_back(libs.attr("Item")(i));
      paths.push_back(entries.back().is_none() ? std::string() : entry_path(entries.back()));
    }
    gh::EntryMatch match = gh::match_entries(paths, library);
    out->stale.clear();
    for (size_t i : match.stale) out->stale.push_back(paths[i]);
    if (!match.registered) return py::none();
    out->registered = paths[*match.registered];
    return entries[*match.registered];
  };

  py::object entry = search();
  if (entry.is_none()) {
    libs.attr("Add")(library, gh::kLibraryFolderName);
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

// Writes the configuration with the GIL released; a failure raises OSError naming the path.
void write_config(const std::string& ini, const std::string& bytes) {
  std::optional<std::string> error;
  {
    py::gil_scoped_release unlocked;
    error = gh::write_config(ini, bytes);
  }
  if (error) orvela::pytool::raise_python(PyExc_OSError, *error);
}

void install_plugin() {
  py::object root = app_dir();
  py::object pathlib_path = py::module_::import("pathlib").attr("Path");
  py::object program = frozen() ? pathlib_path(py::module_::import("sys").attr("executable")).attr("resolve")()
                                : root.attr("__truediv__")("Vantrel_MCP.exe");
  std::string library = py::str(root.attr("__truediv__")(gh::kLibraryFile));
  std::string ini = py::str(root.attr("__truediv__")(gh::kConfigFile));
  std::string src = py::str(root.attr("__truediv__")("src"));
  std::string nl = py::str(py::module_::import("os").attr("linesep"));

  std::string text = gh::config_text(py::str(program), py::str(root), src, nl);
  // UTF-16LE with its mark, the form the library reads without the system's code page.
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
  orvela::pytool::register_error_map();
  m.doc() = "Вход запускателя Vantrel_MCP: панель, сервер MCP, веб-интерфейс или установка плагина.";
  m.def("_app_dir", &app_dir, "Папка установки: папка запускателя, иначе корень над src/orvela.");
  m.def("main", &main_entry,
        "Выбирает режим по командной строке (-m модуль, --install-plugin, --mcp, --panel, --web), "
        "переписывает sys.argv и вызывает выбранный вход.");
  m.def("_install_plugin", &install_plugin,
        "Пишет Vantrel_MCP.ini и регистрирует Vantrel_MCP.rtw в менеджере библиотек КОМПАС-3D.");
}
