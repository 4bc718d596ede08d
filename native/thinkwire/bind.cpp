// SPDX-License-Identifier: MIT
// orvela.thinkwire: the LLM agent. The names are bound at load in the module's order; the modules it
// names (the tool server included) must load, or loading this module fails. Functions and methods sit
// behind compiled Python signatures, so callers get CPython's own argument binding and TypeError texts.
#include <pybind11/pybind11.h>

#include <string>

#include "common/pysignature.h"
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
  py::dict ns;
  ns["__module__"] = "orvela.thinkwire";
  ns["__doc__"] = tw::kAgentDoc;
  py::object cls = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(
      "UniversalKompasAgent", py::tuple(), ns);
  // pybind11 would take a function named __init__ for a constructor of its own classes, so the
  // initialiser is made under another name and stored as __init__.
  auto method = [&](const char* name, auto&& f) {
    std::string fname = std::string(name) == "__init__" ? "_init_agent" : name;
    cls.attr(name) = py::cpp_function(std::forward<decltype(f)>(f), py::name(fname.c_str()), py::is_method(cls));
  };
  method("__init__", [](py::object self, py::object base_url, py::object api_key, py::object model,
                        py::object vision_enabled, py::object max_steps, py::object temperature,
                        py::object execution_mode, py::object vision_model) {
    tw::agent_init(self, base_url, api_key, model, vision_enabled, max_steps, temperature, execution_mode,
                   vision_model);
  });
  method("_call_vision_expert", [](py::object self, py::object prompt_text, py::object image_data_url) {
    return tw::call_vision_expert(self, prompt_text, image_data_url);
  });
  method("_run_blueprint_preanalysis",
         [](py::object self, py::object orig_img_path, py::object compact_meta, py::object user_prompt) {
           return tw::run_blueprint_preanalysis(self, orig_img_path, compact_meta, user_prompt);
         });
  method("_run_otk_visual_critique",
         [](py::object self, py::object comparison_img_path, py::object blueprint_spec, py::object quad_meta_text) {
           return tw::run_otk_visual_critique(self, comparison_img_path, blueprint_spec, quad_meta_text);
         });
  method("run_turn", [](py::object self, py::object user_prompt, py::object history, py::object drawing_path,
                        py::object session_drawing_img_path, py::object include_active_doc_context,
                        py::object on_thought, py::object on_tool_start, py::object on_tool_end,
                        py::object approval_callback, py::object on_mode_changed, py::object cancel_event) {
    return tw::run_turn(self, user_prompt, history, drawing_path, session_drawing_img_path,
                        include_active_doc_context, on_thought, on_tool_start, on_tool_end, approval_callback,
                        on_mode_changed, cancel_event);
  });
  const py::object none = py::none();
  pysig::wrap_with_signature(cls, "__init__",
                             {"self", {"base_url", py::str(tw::kDefaultBaseUrl)},
                              {"api_key", py::str(tw::kDefaultApiKey)}, {"model", py::str(tw::kDefaultModel)},
                              {"vision_enabled", py::bool_(false)}, {"max_steps", py::int_(80)},
                              {"temperature", py::float_(0.1)}, {"execution_mode", py::str("turbo")},
                              {"vision_model", none}});
  pysig::wrap_with_signature(cls, "_call_vision_expert", {"self", "prompt_text", "image_data_url"});
  pysig::wrap_with_signature(cls, "_run_blueprint_preanalysis", {"self", "orig_img_path", "compact_meta", "user_prompt"});
  pysig::wrap_with_signature(cls, "_run_otk_visual_critique",
                             {"self", "comparison_img_path", "blueprint_spec", "quad_meta_text"});
  pysig::wrap_with_signature(cls, "run_turn",
                             {"self", "user_prompt", {"history", none}, {"drawing_path", none},
                              {"session_drawing_img_path", none}, {"include_active_doc_context", py::bool_(true)},
                              {"on_thought", none}, {"on_tool_start", none}, {"on_tool_end", none},
                              {"approval_callback", none}, {"on_mode_changed", none}, {"cancel_event", none}});
  return cls;
}

}  // namespace

PYBIND11_MODULE(thinkwire, m) {
  tw::init_native_coroutine();
  m.attr("partwright") = py::module_::import("orvela.partwright");
  m.attr("kompas_worker") = py::module_::import("orvela.hostlink").attr("kompas_worker");
  m.attr("trajectory_logger") = py::module_::import("orvela.trailkeep").attr("trajectory_logger");
  m.attr("analyze_drawing_file") = py::module_::import("orvela.sheetlens").attr("analyze_drawing_file");
  py::module_ server = py::module_::import("orvela.server");
  m.attr("READ_ONLY_TOOLS") = server.attr("READ_ONLY_TOOLS");
  m.attr("SYSTEM_INSTRUCTIONS") = server.attr("SYSTEM_INSTRUCTIONS");
  m.attr("mcp") = server.attr("mcp");
  py::tuple decisions = py::make_tuple("approve", "turbo", "reject");
  m.attr("ApprovalDecision") = py::module_::import("typing").attr("Literal")[decisions];
  m.attr("PROVIDER_PRESETS") = tw::make_provider_presets();
  m.attr("_TOOL_CALL_TAG_RE") = tw::compile_tool_call_tag_re();
  m.def("_encode_image_data_url", &tw::encode_image_data_url, py::arg("image_path"));
  m.def("_build_side_by_side_comparison", &tw::build_side_by_side_comparison, py::arg("drawing_img_path"),
        py::arg("quad_img_path"));
  m.def("get_openai_tools_schema", &tw::get_openai_tools_schema);
  m.def("_parse_qwen_xml_tool_calls", &tw::parse_qwen_xml_tool_calls, py::arg("text"));
  m.def("_execute_mcp_tool", &tw::execute_mcp_tool, py::arg("tool_name"), py::arg("arguments"));
  m.def("format_tool_summary_ru", &tw::format_tool_summary_ru, py::arg("tool_name"), py::arg("args"));
  m.def("_safe_get_active_context", &tw::safe_get_active_context);
  m.attr("UniversalKompasAgent") = make_agent_class();
  m.def("cli_main", &tw::cli_main);
  pysig::wrap_with_signature(m, "_encode_image_data_url", {"image_path"});
  pysig::wrap_with_signature(m, "_build_side_by_side_comparison", {"drawing_img_path", "quad_img_path"});
  pysig::wrap_with_signature(m, "get_openai_tools_schema", {});
  pysig::wrap_with_signature(m, "_parse_qwen_xml_tool_calls", {"text"});
  pysig::wrap_with_signature(m, "_execute_mcp_tool", {"tool_name", "arguments"});
  pysig::wrap_with_signature(m, "format_tool_summary_ru", {"tool_name", "args"});
  pysig::wrap_with_signature(m, "_safe_get_active_context", {});
  pysig::wrap_with_signature(m, "cli_main", {});
}
