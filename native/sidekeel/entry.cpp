// SPDX-License-Identifier: MIT
// The panel program's entry: the six start modes of `main`, the single-instance test that keeps a second
// rail or panel from starting beside a running one, the web interface's launch and the main loop.
//
// The single-instance test asks the window layer only while it is present (its display opens); it counts
// only windows of the panel's own class (frame_window_class.h) bearing the panel's titles, since the
// About box is captioned with the dock's title.
//
// The web interface's child gets the null device as its three standard streams and no other descriptor
// of the panel, and is never waited for: it is started through an intermediate child that exits at once,
// so it belongs to init and leaves no zombie in a panel that runs for days.
#include <pybind11/pybind11.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sidekeel/frame_window_class.h"
#include "sidekeel/panel.h"
#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"

extern char** environ;

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

constexpr int kWebPort = 7860;
constexpr const char* kWebHost = "127.0.0.1";

const char* const kModes[] = {"rail", "panel", "pick-drawing", "active-drawing", "web", "about"};

[[noreturn]] void raise_os_error(int err) {
  errno = err;
  PyErr_SetFromErrno(PyExc_OSError);
  throw py::error_already_set();
}

std::u16string utf16_of(const py::object& text) { return winlayer::utf16_from_utf8(py::str(text).cast<std::string>()); }

// The About box's five lines.
std::string about_text() {
  return "КОМПАС-3D × ZU-Dizozivor v2.0\n"
         "\n"
         "• 44 MCP-инструмента (редактирование открытых моделей, мировые 3D-примитивы, сборки)\n"
         "• Высокоточное чтение чертежей (OpenCV CLAHE + самопроверка по 4 проекциям)\n"
         "• Режимы «⚡ Турбо» и «🛡 Разрешать» (до 80–250 шагов).";
}

void show_about() {
  const std::u16string text = winlayer::utf16_from_utf8(about_text());
  const std::u16string caption = utf16_of(module_attr("DOCK_WIN_TITLE"));
  py::gil_scoped_release unlocked;
  winlayer::MessageBoxW(0, text.c_str(), caption.c_str(), winlayer::MB_ICONINFORMATION);
}

// Whether something accepts a TCP connection on the web interface's loopback port. A refused loopback
// connection fails at once, so the probe needs no time-out of its own.
bool web_port_in_use() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) raise_os_error(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kWebPort);
  ::inet_pton(AF_INET, kWebHost, &addr.sin_addr);
  int rc;
  {
    py::gil_scoped_release unlocked;
    do {
      rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
  }
  ::close(fd);
  return rc == 0;
}

// Starts `argv` detached (see the file's head). Only async-signal-safe calls run between fork and exec.
void spawn_detached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t middle = ::fork();
  if (middle < 0) raise_os_error(errno);
  if (middle == 0) {
    const pid_t child = ::fork();
    if (child != 0) ::_exit(child < 0 ? 1 : 0);
    const int nul = ::open("/dev/null", O_RDWR);
    if (nul < 0) ::_exit(127);
    for (int fd = 0; fd < 3; ++fd)
      if (::dup2(nul, fd) < 0) ::_exit(127);
    if (::close_range(3, ~0U, 0) != 0) {
      const long top = ::sysconf(_SC_OPEN_MAX);
      for (long fd = 3; fd < (top > 0 ? top : 1024); ++fd) ::close(static_cast<int>(fd));
    }
    // The interpreter ignores SIGPIPE and its threads may block signals; the child starts as a fresh
    // program would.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGPIPE, SIGXFSZ}) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  int status = 0;
  py::gil_scoped_release unlocked;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string interpreter_path() {
  py::module_ os = py::module_::import("os");
  py::object exe = module_attr("sys").attr("executable");
  if (exe.is_none() || py::len(exe) == 0) raise_os_error(ENOENT);
  return os.attr("fsencode")(exe).cast<std::string>();
}

// The panel built, what loading and building made lives as long as the process and goes out of the
// collector's sight, as the tool server's entry does (its helper is the one used): the COM worker runs a
// full collection after each job, which would otherwise walk the whole heap each time.
void build_and_run(bool start_open, const py::object& initial_action) {
  py::object app = module_attr("KompasNativeAssistantApp")("start_open"_a = start_open,
                                                            "initial_action"_a = initial_action);
  py::module_::import("orvela.server").attr("_freeze_loaded")();
  app.attr("run")();
}

}  // namespace

py::object _focus_or_toggle_existing(py::object open_dock) {
  const bool want_dock = py::bool_(open_dock);
  const std::u16string dock_title = utf16_of(module_attr("DOCK_WIN_TITLE"));
  const std::u16string rail_title = utf16_of(module_attr("RAIL_WIN_TITLE"));
  const std::u16string cls = winlayer::utf16_from_utf8(kPanelWindowClass);
  bool running = false;
  {
    py::gil_scoped_release unlocked;
    if (winlayer::display_present()) {
      const winlayer::HWND dock = winlayer::FindWindowW(cls.c_str(), dock_title.c_str());
      const winlayer::HWND rail = winlayer::FindWindowW(cls.c_str(), rail_title.c_str());
      running = dock != 0 || rail != 0;
      if (want_dock && dock != 0) {
        winlayer::ShowWindow(dock, winlayer::SW_SHOW);
        winlayer::SetForegroundWindow(dock);
      } else if (rail != 0) {
        winlayer::ShowWindow(rail, winlayer::SW_SHOW);
      }
    }
  }
  return py::bool_(running);
}

py::object _launch_web_ui() {
  if (!web_port_in_use()) {
    const std::string port = std::to_string(kWebPort);
    spawn_detached({interpreter_path(), "-m", "orvela.web_app", "--host", kWebHost, "--port", port});
  }
  module_attr("webbrowser").attr("open")("http://" + std::string(kWebHost) + ":" + std::to_string(kWebPort));
  return py::none();
}

py::object main() {
  py::object parser = module_attr("argparse").attr("ArgumentParser")(
      "description"_a = "Встроенная кнопка и панель ZU-Dizozivorа КОМПАС-3D v25");
  py::list choices;
  for (const char* m : kModes) choices.append(m);
  parser.attr("add_argument")("--mode", "choices"_a = choices, "default"_a = "panel");
  const std::string mode = py::str(parser.attr("parse_args")().attr("mode")).cast<std::string>();

  if (mode == "web") {
    module_attr("_launch_web_ui")();
  } else if (mode == "about") {
    show_about();
  } else if (mode == "rail") {
    if (!py::bool_(module_attr("_focus_or_toggle_existing")("open_dock"_a = false)))
      build_and_run(false, py::str("none"));
  } else if (mode == "panel") {
    if (!py::bool_(module_attr("_focus_or_toggle_existing")("open_dock"_a = true)))
      build_and_run(true, py::str("none"));
  } else {
    build_and_run(true, py::str(mode));
  }
  return py::none();
}

py::object app::run(py::object self) {
  self.attr("root").attr("mainloop")();
  return py::none();
}

}  // namespace orvela::sidekeel
