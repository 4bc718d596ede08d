// SPDX-License-Identifier: MIT
// orvela.server: the tool server the agent talks to, over the shared tool registry. At load it imports
// the modules whose tools it offers (so their tools are in the registry) and builds its catalogue; `mcp`
// lists and calls those tools in process, and main() speaks MCP over the standard streams.
#include <pybind11/pybind11.h>

#include <string>

#include "answers.h"
#include "calls.h"
#include "catalogue.h"
#include "descriptions.h"
#include "instructions.h"
#include "stdio_server.h"
#include "tooling/py_errors.h"

namespace py = pybind11;
namespace srv = orvela::server;

namespace {

// The object the agent holds as `mcp`.
struct ToolServer {};

py::object list_tools() {
  py::list tools;
  for (const auto& t : srv::offered_tools()) tools.append(srv::tool_entry(t));
  return srv::ready(tools);
}

}  // namespace

PYBIND11_MODULE(server, m) {
  orvela::pytool::register_error_map();
  py::module_::import("orvela.hostlink");
  py::module_::import("orvela.trailkeep");
  for (const auto& name : srv::offered_modules()) py::module_::import(name.c_str());
  srv::build_catalogue();

  srv::bind_answer_types(m);
  srv::bind_pending(m);
  py::class_<ToolServer>(m, "ToolServer", "Сервер инструментов orvela: list_tools() и call_tool(name, arguments).")
      .def("list_tools", [](const ToolServer&) { return list_tools(); })
      .def("call_tool", [](const ToolServer&, py::object name, py::object arguments) {
        return srv::call_tool(name, arguments);
      }, py::arg("name"), py::arg("arguments") = py::none());

  py::list read_only;
  for (const auto& n : srv::read_only_tool_names()) read_only.append(py::str(n));
  m.attr("READ_ONLY_TOOLS") = py::module_::import("builtins").attr("frozenset")(read_only);
  const auto guide = srv::system_instructions();
  m.attr("SYSTEM_INSTRUCTIONS") = py::str(guide.data(), guide.size());
  m.attr("mcp") = py::cast(ToolServer{});
  // The parameter descriptions as (tool, parameter, text) rows, so the tests can hold each row to a real
  // parameter; the schemas carry them to the model.
  m.def("_parameter_descriptions", [] {
    py::list rows;
    for (const auto& r : srv::parameter_descriptions()) {
      rows.append(py::make_tuple(py::str(r.tool.data(), r.tool.size()), py::str(r.parameter.data(), r.parameter.size()),
                                 py::str(r.text.data(), r.text.size())));
    }
    return rows;
  });
  m.def("_freeze_loaded", &srv::freeze_loaded, "Замораживает (gc.freeze) то, что создала загрузка процесса.");
  m.def("main", &srv::stdio_main, "Сервер MCP на стандартных потоках ввода и вывода (JSON-RPC 2.0).");
}
