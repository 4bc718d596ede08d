// SPDX-License-Identifier: MIT
// Module orvela.hostlink: the host bridge. Loading it creates the built-in constant sets, the error
// table and the one worker, and touches nothing of the automation client: that is loaded on the
// worker's thread or by the session's first connection.
#include <pybind11/pybind11.h>

#include <string>

#include "tooling/py_errors.h"
#include "tooling/pysignature.h"
#include "hostlink/discovery.h"
#include "hostlink/host_loss.h"
#include "hostlink/session.h"
#include "hostlink/worker.h"

namespace py = pybind11;
using namespace orvela::hostlink;

namespace {

struct WorkerThreadView {
  KompasCOMWorker* worker;
};

}  // namespace

PYBIND11_MODULE(hostlink, m) {
  orvela::pytool::register_error_map();
  // Docstrings carry Python's own text-signature form, so inspect.signature() reads every function.
  py::options options;
  options.disable_function_signatures();
  m.doc() = "Мост к КОМПАС-3D: сессия автоматизации, константы хоста, тексты ошибок и поток COM.";
  init_module_state(m);
  init_host_loss(m);

  namespace pysig = orvela::pysig;
  pysig::def(m, "discover_kompas_bin", {}, "Находит папку Bin установленного КОМПАС-3D; None, если её нет.",
             []() -> py::object {
               auto bin = discover_kompas_bin();
               return bin ? py::object(py::str(*bin)) : py::object(py::none());
             });

  // Behind compiled signatures the interpreter binds the arguments, so a wrong call gets CPython's own
  // TypeError text instead of pybind11's overload listing with object addresses.
  py::object cls = pysig::plain_class(
      "orvela.hostlink", "KompasSession",
      "Сессия автоматизации КОМПАС-3D: папка Bin, наборы констант, модули обёрток и объекты приложения.");
  using O = py::object;
  pysig::add_method(cls, "__init__", {"self"}, "Находит папку Bin и загружает наборы констант; к хосту не подключается.",
                    [](O self) { session_init(self); });
  pysig::add_method(cls, "_load_constants", {"self"}, "Загружает константы хоста из файлов папки Bin.",
                    [](O self) { session_load_constants(self); });
  pysig::add_method(cls, "ensure_connected", {"self", {"visible", py::none()}},
                    "Подключается к КОМПАС-3D и возвращает пару (api5, api7).",
                    [](O self, O visible) { return session_ensure_connected(self, visible); });
  pysig::add_method(cls, "check_last_error", {"self"}, "Читает и сбрасывает последнюю ошибку хоста; None, если ошибки нет.",
                    [](O self) { return session_check_last_error(self); });
  pysig::add_method(cls, "clear_errors", {"self"}, "Сбрасывает состояние ошибок хоста на обоих интерфейсах.",
                    [](O self) { session_clear_errors(self); });
  pysig::add_method(cls, "get_active_doc3d", {"self"}, "Возвращает активный 3D-документ как пару (doc5, doc7).",
                    [](O self) { return session_get_active_doc3d(self); });
  pysig::add_method(cls, "get_top_part", {"self"}, "Возвращает (doc5, doc7, part5) активного 3D-документа.",
                    [](O self) { return session_get_top_part(self); });
  pysig::add_method(cls, "cast_to", {"self", "obj", "target_cls"}, "Приводит объект хоста к классу типизированной обёртки.",
                    [](O self, O obj, O target_cls) { return session_cast_to(self, obj, target_cls); });
  m.attr("KompasSession") = cls;

  py::class_<WorkerThreadView>(m, "_WorkerThread")
      .def_property_readonly("name", [](WorkerThreadView&) { return "KompasCOM-STA-Worker"; })
      .def_property_readonly("daemon", [](WorkerThreadView&) { return true; })
      .def_property_readonly("ident", [](WorkerThreadView& v) -> py::object {
        auto id = v.worker->thread_ident();
        return id ? py::object(py::int_(id)) : py::object(py::none());
      })
      .def("is_alive", [](WorkerThreadView& v) { return v.worker->thread_alive(); });

  py::class_<KompasCOMWorker>(m, "KompasCOMWorker")
      .def(py::init([] {
             auto w = std::make_unique<KompasCOMWorker>();
             return w;
           }))
      .def("start", &KompasCOMWorker::start, py::doc("start(self)\n--\n\nЗапускает поток COM, если он ещё не запущен."))
      .def("shutdown", &KompasCOMWorker::shutdown,
           py::doc("shutdown(self)\n--\n\nОстанавливает поток COM, ожидая его не более 5 секунд."))
      .def("execute", &KompasCOMWorker::execute, py::doc("Выполняет fn(session) в потоке COM и возвращает результат."))
      .def_property_readonly("_started", &KompasCOMWorker::started)
      .def_property_readonly("_stopped", &KompasCOMWorker::stopped)
      .def_property_readonly("_thread", [](KompasCOMWorker& w) { return WorkerThreadView{&w}; },
                             py::keep_alive<0, 1>());

  pysig::wrap_with_signature(m.attr("KompasCOMWorker"), "execute", {"self", "fn", {"timeout", py::float_(120.0)}});

  // Every worker stops at normal process exit; the module's one instance is made here.
  py::object worker = m.attr("KompasCOMWorker")();
  py::module_::import("atexit").attr("register")(worker.attr("shutdown"));
  m.attr("kompas_worker") = worker;
}
