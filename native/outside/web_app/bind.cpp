// SPDX-License-Identifier: MIT
// orvela.web_app: the web interface the panel opens and the launcher starts by default. main() reads
// the process's command line (`--host`, default 127.0.0.1; `--port`, default 7860) with CPython's
// argparse, so its help and its errors are the interpreter's own, and serves the status page until
// the process is interrupted. The loop runs without the GIL and looks at the interpreter's signals
// between connections, so Ctrl+C ends it at once.
#include <pybind11/pybind11.h>

#include <unistd.h>

#include <ctime>
#include <string>
#include <system_error>

#include "common/html_text.h"
#include "status_server.h"
#include "tooling/py_errors.h"

namespace py = pybind11;
namespace web = orvela::web_app;

namespace {

std::string status_page(const std::string& address) {
  std::time_t now = std::time(nullptr);
  char started[64] = "";
  std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  std::string a = orvela::html_escape(address);
  return "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>orvela — веб-интерфейс</title>\n</head>\n<body>\n"
         "<h1>orvela — веб-интерфейс</h1>\n"
         "<p id=\"status\">Веб-интерфейс работает.</p>\n"
         "<ul>\n<li>Адрес: <a href=\"" + a + "\">" + a + "</a></li>\n"
         "<li>Процесс: " + std::to_string(::getpid()) + "</li>\n"
         "<li>Запущен: " + started + "</li>\n</ul>\n"
         "<p>Работа с моделью идёт в панели КОМПАС-3D.</p>\n"
         "</body>\n</html>\n";
}

void main_entry() {
  py::object argparse = py::module_::import("argparse");
  py::object parser = argparse.attr("ArgumentParser")(
      py::arg("prog") = "python -m orvela.web_app",
      py::arg("description") = "Веб-интерфейс orvela: страница состояния по HTTP.");
  parser.attr("add_argument")("--host", py::arg("default") = "127.0.0.1",
                              py::arg("help") = "адрес, на котором слушать (по умолчанию 127.0.0.1)");
  parser.attr("add_argument")("--port", py::arg("type") = py::module_::import("builtins").attr("int"),
                              py::arg("default") = 7860, py::arg("help") = "порт (по умолчанию 7860)");
  py::list argv = py::module_::import("sys").attr("argv");
  py::object args = parser.attr("parse_args")(argv[py::slice(1, static_cast<py::ssize_t>(argv.size()), 1)]);
  std::string host = py::str(args.attr("host"));
  py::int_ port_obj = args.attr("port");
  long long port = port_obj.cast<long long>();
  if (port < 0 || port > 65535) parser.attr("error")("порт должен быть от 0 до 65535, а не " + std::to_string(port));

  web::Listener listener;
  try {
    listener = web::listen_on(host, static_cast<int>(port));
  } catch (const std::system_error& e) {
    int err = e.code().value();
    py::object os_error = py::module_::import("builtins").attr("OSError");
    PyErr_SetObject(os_error.ptr(), py::make_tuple(err, "Не удалось открыть веб-интерфейс на " + host + ":" +
                                                            std::to_string(port) + ": " + e.code().message())
                                        .ptr());
    throw py::error_already_set();
  }
  std::string address = "http://" + host + ":" + std::to_string(listener.port) + "/";
  py::print("Веб-интерфейс:", address, py::arg("flush") = true);
  bool interrupted = false;
  {
    py::gil_scoped_release nogil;
    web::serve(listener, status_page(address), [&] {
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        return false;
      }
      return true;
    });
  }
  if (interrupted) {
    py::error_already_set err;
    // Ctrl+C is how the user stops the server: it ends quietly, like `python -m http.server`.
    if (err.matches(PyExc_KeyboardInterrupt)) return;
    throw err;
  }
}

}  // namespace

PYBIND11_MODULE(web_app, m) {
  orvela::pytool::register_error_map();
  m.doc() = "Веб-интерфейс orvela: main() отдаёт страницу состояния на 127.0.0.1:7860 (--host, --port).";
  m.def("main", &main_entry,
        "Запускает веб-интерфейс по аргументам командной строки процесса (--host, --port) и работает до "
        "прерывания.");
}
