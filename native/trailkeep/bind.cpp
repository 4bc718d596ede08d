// SPDX-License-Identifier: MIT
// orvela.trailkeep: the dataset logger as the interpreter sees it. Values arrive as Python objects and are
// turned into the record tree by the rules of CPython's json encoder (py_records.h), so the logger writes
// what json.dumps would; an object the files cannot hold is kept as itself and shows up again in
// get_recent_calls. Every call that takes the logger's lock runs without the GIL, so no thread ever waits
// for the lock while holding it.
#include "tooling/py_errors.h"
#include "tooling/pysignature.h"
#include "trailkeep/append_file.h"
#include "trailkeep/dataset_logger.h"
#include "trailkeep/py_records.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
namespace tk = orvela::trailkeep;
using namespace orvela::trailkeep::binding;

namespace {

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
  tk::ToolCallRecord rec = tool_call_record(tool_name, arguments, result, success, duration_ms, error);
  py::gil_scoped_release nogil;
  self.record_tool_call(std::move(rec));
}

py::str save_verified_trajectory(tk::DatasetTrajectoryLogger& self, const py::object& messages,
                                 const py::object& tools_schema, const py::object& metadata) {
  tk::TrajectoryRecord rec = trajectory_record(messages, tools_schema, metadata);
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
                                          "Writes tool calls and verified trajectories as JSON Lines into log_dir, "
                                          "else $ORVELA_DATA_DIR, else the installation's data folder.");
  logger_class
      .def(py::init([](const py::object& log_dir) {
        return std::make_unique<tk::DatasetTrajectoryLogger>(log_dir_arg(log_dir));
      }))
      .def_property_readonly("log_dir", [](const tk::DatasetTrajectoryLogger& s) { return fs_decode(s.log_dir()); })
      .def_property_readonly("calls_log_path",
                             [](const tk::DatasetTrajectoryLogger& s) { return fs_decode(s.calls_log_path()); })
      .def_property_readonly("trajectories_path",
                             [](const tk::DatasetTrajectoryLogger& s) { return fs_decode(s.trajectories_path()); });

  // Python functions in front of the C++ methods, so a wrong keyword gets the interpreter's own
  // TypeError ("DatasetTrajectoryLogger.get_recent_calls() got an unexpected keyword argument 'n'").
  // The initialiser stays pybind11's own, which makes the C++ object the instance holds.
  namespace pysig = orvela::pysig;
  const py::object none = py::none();
  pysig::wrap_with_signature(logger_class, "__init__", {"self", {"log_dir", none}});
  pysig::add_method(logger_class, "record_tool_call",
                    {"self", "tool_name", "arguments", "result", "success", "duration_ms", {"error", none}},
                    "Keeps the call among the recent ones and appends it to calls_log_path; output errors are ignored.",
                    &record_tool_call);
  pysig::add_method(logger_class, "save_verified_trajectory",
                    {"self", "messages", {"tools_schema", none}, {"metadata", none}},
                    "Appends the conversation to trajectories_path and returns that path.", &save_verified_trajectory);
  pysig::add_method(logger_class, "get_recent_calls", {"self", {"limit", py::int_(50)}},
                    "The last `limit` tool-call records of this process, oldest first.", &get_recent_calls);

  m.attr("trajectory_logger") = m.attr("DatasetTrajectoryLogger")();
}
