// SPDX-License-Identifier: MIT
// orvela.thinkwire: the LLM agent. The names are bound at load in the module's order; the modules it
// names (the tool server included) must load, or loading this module fails.
#include <pybind11/pybind11.h>

#include "thinkwire/services.h"

namespace py = pybind11;
namespace tw = orvela::thinkwire;

PYBIND11_MODULE(thinkwire, m) {
  m.attr("partwright") = py::module_::import("orvela.partwright");
  m.attr("kompas_worker") = py::module_::import("orvela.hostlink").attr("kompas_worker");
  m.attr("trajectory_logger") = py::module_::import("orvela.trailkeep").attr("trajectory_logger");
  m.attr("analyze_drawing_file") = py::module_::import("orvela.sheetlens").attr("analyze_drawing_file");
  py::module_ server = py::module_::import("orvela.server");
  m.attr("READ_ONLY_TOOLS") = server.attr("READ_ONLY_TOOLS");
  m.attr("SYSTEM_INSTRUCTIONS") = server.attr("SYSTEM_INSTRUCTIONS");
  m.attr("mcp") = server.attr("mcp");
  // ApprovalDecision, PROVIDER_PRESETS, _TOOL_CALL_TAG_RE: the agent's own (to come).
  m.def("_encode_image_data_url", &tw::encode_image_data_url, py::arg("image_path"));
  m.def("_build_side_by_side_comparison", &tw::build_side_by_side_comparison, py::arg("drawing_img_path"),
        py::arg("quad_img_path"));
  // get_openai_tools_schema, _parse_qwen_xml_tool_calls, _execute_mcp_tool: the agent's own (to come).
  m.def("format_tool_summary_ru", &tw::format_tool_summary_ru, py::arg("tool_name"), py::arg("args"));
  // _safe_get_active_context, UniversalKompasAgent (constructor, the three vision methods from
  // services.h, run_turn): the agent's own (to come).
  m.def("cli_main", &tw::cli_main);
}
