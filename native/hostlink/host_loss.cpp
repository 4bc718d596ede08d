// SPDX-License-Identifier: MIT
#include "hostlink/host_loss.h"

#include "common/pycompat.h"
#include "tooling/py_errors.h"

namespace orvela::hostlink {
namespace {

// Module-lifetime: never released by C++ static destruction, which runs after the interpreter.
py::handle g_host_lost;

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += "«" + n + "»";
  }
  return out;
}

}  // namespace

void init_host_loss(py::module_& m) {
  g_host_lost = PyErr_NewExceptionWithDoc(
      "orvela.hostlink.HostConnectionLost",
      "КОМПАС-3D завершился или перестал отвечать во время вызова; documents — документы, открытые в нём, "
      "host_ended — False, если он лишь не ответил вовремя.",
      PyExc_RuntimeError, nullptr);
  m.attr("HostConnectionLost") = g_host_lost;
}

std::string host_loss_text(const automation::HostLoss& loss) {
  const std::string docs = quoted_list(loss.documents);
  if (loss.kind == automation::HostLossKind::Ended) {
    // No names: none was open, or the host ended in order (closed by its user, who was asked about
    // unsaved changes), in which case it removed its list itself.
    std::string text = "КОМПАС-3D завершился, соединение с ним потеряно. ";
    if (!docs.empty()) text += "Открытые в нём документы: " + docs + " — их несохранённые изменения потеряны. ";
    return text + "Следующий вызов запустит КОМПАС-3D заново.";
  }
  std::string text = "КОМПАС-3D не ответил за " + py_format_g6(loss.waited_seconds) + " с, соединение с ним разорвано. ";
  if (!docs.empty()) text += "Открытые в нём документы: " + docs + ". ";
  return text + "Следующий вызов подключится к КОМПАС-3D заново или запустит его.";
}

py::object host_loss_error(const std::vector<automation::HostLoss>& losses) {
  const auto& loss = losses.front();
  py::object err = py::reinterpret_borrow<py::object>(g_host_lost)(host_loss_text(loss));
  py::tuple docs(loss.documents.size());
  for (size_t i = 0; i < loss.documents.size(); ++i) docs[i] = py::str(loss.documents[i]);
  err.attr("documents") = docs;
  err.attr("host_ended") = py::bool_(loss.kind == automation::HostLossKind::Ended);
  return err;
}

bool is_host_loss(py::handle value) { return PyObject_IsInstance(value.ptr(), g_host_lost.ptr()) == 1; }

void raise_host_loss(const std::vector<automation::HostLoss>& losses, py::handle cause) {
  pytool::raise_error_object(host_loss_error(losses), cause);
}

}  // namespace orvela::hostlink
