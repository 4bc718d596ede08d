// SPDX-License-Identifier: MIT
// The agent's own part of orvela.thinkwire: the provider presets and the approval type, the agent's
// constructor, the bridge to the tool server, the parser of calls written in reply text, and the turn.
// bind.cpp places each under its name. Every function takes and returns Python objects and is called
// with the GIL held; the module's other names (mcp, kompas_worker, the summaries...) are read from the
// module when they are used, so a name replaced in the module is the one used.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::thinkwire {

namespace py = pybind11;

// The module object, for the names it holds at the time of a call.
py::module_ thinkwire_module();

// PROVIDER_PRESETS: the eight presets, in their order.
py::dict make_provider_presets();
// The class documentation of UniversalKompasAgent.
extern const char* const kAgentDoc;
// The constructor's defaults (the ollama_qwen preset's address and key, its model).
extern const char* const kDefaultBaseUrl;
extern const char* const kDefaultApiKey;
extern const char* const kDefaultModel;

// UniversalKompasAgent.__init__: sets the nine attributes in their order; raises TypeError for a base
// address, key, model or given vision model that is not text, ValueError/TypeError for a max_steps
// that int() refuses; an error of the client's creation passes on.
void agent_init(py::object self, py::object base_url, py::object api_key, py::object model,
                py::object vision_enabled, py::object max_steps, py::object temperature,
                py::object execution_mode, py::object vision_model);

// get_openai_tools_schema(): a coroutine giving the function-tool schemas of mcp.list_tools().
py::object get_openai_tools_schema();
// _execute_mcp_tool(tool_name, arguments): a coroutine giving (result text, picture data URLs) of one
// mcp.call_tool; the tool server's error passes on.
py::object execute_mcp_tool(py::object tool_name, py::object arguments);
// _safe_get_active_context(): the active-document snapshot through the COM worker (4 s), or None on any
// error.
py::object safe_get_active_context();

// The pattern of a call written in reply text, compiled once (dot-all).
py::object compile_tool_call_tag_re();
// _parse_qwen_xml_tool_calls(text): the calls written in `text` as records {id, name, arguments}; a
// malformed block is left out.
py::object parse_qwen_xml_tool_calls(py::object text);

// UniversalKompasAgent.run_turn(...): a coroutine giving the TurnResult.
py::object run_turn(py::object self, py::object user_prompt, py::object history, py::object drawing_path,
                    py::object session_drawing_img_path, py::object include_active_doc_context,
                    py::object on_thought, py::object on_tool_start, py::object on_tool_end,
                    py::object approval_callback, py::object on_mode_changed, py::object cancel_event);

}  // namespace orvela::thinkwire
