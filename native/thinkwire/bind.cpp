// SPDX-License-Identifier: MIT
// orvela.thinkwire: the LLM agent. The names are bound at load in the module's order; the modules it
// names (the tool server included) must load, or loading this module fails. Functions and methods sit
// behind compiled Python signatures, so callers get CPython's own argument binding and TypeError texts.
#include <pybind11/pybind11.h>

#include "tooling/py_errors.h"
#include "tooling/pysignature.h"
#include "thinkwire/agent.h"
#include "thinkwire/native_coroutine.h"
#include "thinkwire/services.h"

namespace py = pybind11;
namespace tw = orvela::thinkwire;
namespace pysig = orvela::pysig;

namespace {

// A plain Python class (no base of ours) whose methods are C++, so its state stays ordinary instance
// attributes: a client or mode replaced on an agent is the one its methods use.
py::object make_agent_class() {
  // The class starts without these methods and is filled by the calls below. The module gets it
  // only after this function returns, so an error while adding a method never exposes a
  // half-filled class.
  py::object cls = pysig::plain_class("orvela.thinkwire", "UniversalKompasAgent", tw::kAgentDoc);
  using O = py::object;
  // In the parameter lists a bare name is a required argument and a {name, value} pair an optional
  // one; None marks an option left out.
  const O none = py::none();
  // Defaults pass through agent_init like given values: 80 steps stay 80, being above its floor of
  // 10. A vision_model of None is resolved there from address and model: "qwen3:8b" at the default
  // address serves as its own vision model, because the substitute for small models applies only
  // to OpenRouter addresses.
  pysig::add_method(cls, "__init__",
                    {"self", {"base_url", py::str(tw::kDefaultBaseUrl)}, {"api_key", py::str(tw::kDefaultApiKey)},
                     {"model", py::str(tw::kDefaultModel)}, {"vision_enabled", py::bool_(false)},
                     {"max_steps", py::int_(80)}, {"temperature", py::float_(0.1)},
                     {"execution_mode", py::str("turbo")}, {"vision_model", none}},
                    nullptr,
                    [](O self, O base_url, O api_key, O model, O vision_enabled, O max_steps, O temperature,
                       O execution_mode, O vision_model) {
                      // The lambda takes its values by position, so its order has to follow the
                      // name list above. Every parameter is a py::object, so swapping two of them,
                      // say api_key and model, would still compile.
                      tw::agent_init(self, base_url, api_key, model, vision_enabled, max_steps, temperature,
                                     execution_mode, vision_model);
                    });
  pysig::add_method(cls, "_call_vision_expert", {"self", "prompt_text", "image_data_url"}, nullptr,
                    [](O self, O prompt_text, O image_data_url) {
                      return tw::call_vision_expert(self, prompt_text, image_data_url);
                    });
  pysig::add_method(cls, "_run_blueprint_preanalysis", {"self", "orig_img_path", "compact_meta", "user_prompt"},
                    nullptr, [](O self, O orig_img_path, O compact_meta, O user_prompt) {
                      return tw::run_blueprint_preanalysis(self, orig_img_path, compact_meta, user_prompt);
                    });
  pysig::add_method(cls, "_run_otk_visual_critique",
                    {"self", "comparison_img_path", "blueprint_spec", "quad_meta_text"}, nullptr,
                    [](O self, O comparison_img_path, O blueprint_spec, O quad_meta_text) {
                      return tw::run_otk_visual_critique(self, comparison_img_path, blueprint_spec, quad_meta_text);
                    });
  // Only user_prompt has to be given. The twelve names and the twelve lambda parameters must stay
  // in step, as in the constructor.
  pysig::add_method(cls, "run_turn",
                    {"self", "user_prompt", {"history", none}, {"drawing_path", none},
                     {"session_drawing_img_path", none}, {"include_active_doc_context", py::bool_(true)},
                     {"on_thought", none}, {"on_tool_start", none}, {"on_tool_end", none},
                     {"approval_callback", none}, {"on_mode_changed", none}, {"cancel_event", none}},
                    nullptr,
                    [](O self, O user_prompt, O history, O drawing_path, O session_drawing_img_path,
                       O include_active_doc_context, O on_thought, O on_tool_start, O on_tool_end,
                       O approval_callback, O on_mode_changed, O cancel_event) {
                      return tw::run_turn(self, user_prompt, history, drawing_path, session_drawing_img_path,
                                          include_active_doc_context, on_thought, on_tool_start, on_tool_end,
                                          approval_callback, on_mode_changed, cancel_event);
                    });
  return cls;
}

}  // namespace

PYBIND11_MODULE(thinkwire, m) {
  orvela::pytool::register_error_map();
  tw::init_native_coroutine();
  m.attr("partwright") = py::module_::import("orvela.partwright");
  // The object is taken once, at load: replacing kompas_worker in orvela.hostlink afterwards
  // leaves this name on the old object, so a substitute has to be set on this module.
  m.attr("kompas_worker") = py::module_::import("orvela.hostlink").attr("kompas_worker");
  m.attr("trajectory_logger") = py::module_::import("orvela.trailkeep").attr("trajectory_logger");
  m.attr("analyze_drawing_file") = py::module_::import("orvela.sheetlens").attr("analyze_drawing_file");
  py::module_ server = py::module_::import("orvela.server");
  m.attr("READ_ONLY_TOOLS") = server.attr("READ_ONLY_TOOLS");
  m.attr("SYSTEM_INSTRUCTIONS") = server.attr("SYSTEM_INSTRUCTIONS");
  m.attr("mcp") = server.attr("mcp");
  py::tuple decisions = py::make_tuple("approve", "turbo", "reject");
  // Subscripting with a tuple equals Literal["approve", "turbo", "reject"]. Python does not
  // enforce such a type at run time, so it does not check what an approval callback returns.
  m.attr("ApprovalDecision") = py::module_::import("typing").attr("Literal")[decisions];
  // The presets are built here once, so ORVELA_QLORA_MODEL must be set before the import; a later
  // change does not reach the vllm_qlora entry.
  m.attr("PROVIDER_PRESETS") = tw::make_provider_presets();
  m.attr("_TOOL_CALL_TAG_RE") = tw::compile_tool_call_tag_re();
  // None of the module functions has a default: each listed argument is required, and an empty
  // list accepts none.
  pysig::def(m, "_encode_image_data_url", {"image_path"}, nullptr, &tw::encode_image_data_url);
  pysig::def(m, "_build_side_by_side_comparison", {"drawing_img_path", "quad_img_path"}, nullptr,
             &tw::build_side_by_side_comparison);
  pysig::def(m, "get_openai_tools_schema", {}, nullptr, &tw::get_openai_tools_schema);
  pysig::def(m, "_parse_qwen_xml_tool_calls", {"text"}, nullptr, &tw::parse_qwen_xml_tool_calls);
  pysig::def(m, "_execute_mcp_tool", {"tool_name", "arguments"}, nullptr, &tw::execute_mcp_tool);
  pysig::def(m, "format_tool_summary_ru", {"tool_name", "args"}, nullptr, &tw::format_tool_summary_ru);
  pysig::def(m, "_safe_get_active_context", {}, nullptr, &tw::safe_get_active_context);
  // Binding the class makes no chat client; agent_init makes one for each agent.
  m.attr("UniversalKompasAgent") = make_agent_class();
  pysig::def(m, "cli_main", {}, nullptr, &tw::cli_main);
}
