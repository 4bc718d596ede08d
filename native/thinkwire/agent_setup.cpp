// SPDX-License-Identifier: MIT
// The provider presets and the agent's constructor. The presets are the defaults of the panel and the
// command line; the constructor only normalises what it is given and makes the client, so building an
// agent never talks to the endpoint.
#include "thinkwire/agent.h"

#include <cstdlib>
#include <string>

#include "thinkwire/services.h"

namespace orvela::thinkwire {

using namespace pybind11::literals;

const char* const kAgentDoc = "Модельно-независимый ИИ-агент управления САПР КОМПАС-3D по протоколу MCP.";
const char* const kDefaultBaseUrl = "http://127.0.0.1:11434/v1";
const char* const kDefaultApiKey = "ollama";
const char* const kDefaultModel = "qwen2.5-coder:14b";

namespace {

// The key word the local vLLM server takes, also the constructor's key when it is given none.
const char* const kVllmKey = "EMPTY";
const char* const kOpenRouterHost = "openrouter.ai";
const char* const kSmallModelVision = "google/gemini-3.8-flash";

// The model name the local vLLM server serves the fine-tuned adapter under: a setting of the machine
// that runs it, read when the module loads.
std::string qlora_model_name() {
  const char* v = std::getenv("ORVELA_QLORA_MODEL");
  return v && *v ? v : "kompas-qwen-qlora";
}

py::dict preset(const char* label, const char* base_url, const std::string& model, const char* key, bool vision) {
  py::dict d;
  d["label"] = label;
  d["base_url"] = base_url;
  d["default_model"] = model;
  d["api_key_Placeholder"] = key;
  d["supports_vision"] = vision;
  return d;
}

// value.strip() for a text; anything else is refused naming the parameter.
py::str stripped_text(py::handle value, const char* name) {
  if (!PyUnicode_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " должен быть текстом (str), получено " +
                         Py_TYPE(value.ptr())->tp_name);
  }
  return value.attr("strip")();
}

bool is_empty_text(py::handle v) { return PyUnicode_Check(v.ptr()) && PyUnicode_GET_LENGTH(v.ptr()) == 0; }

}  // namespace

py::module_ thinkwire_module() { return py::module_::import("orvela.thinkwire"); }

py::dict make_provider_presets() {
  py::dict p;
  p["openrouter"] = preset("OpenRouter (Gemini 3.8, Claude 4.6, GPT-4.1, Qwen)", "https://openrouter.ai/api/v1",
                           "google/gemini-3.8-flash", "sk-or-v1-...", true);
  p["ollama_qwen"] = preset("Ollama (локально — Qwen2.5-Coder / Qwen2.5-VL / Qwen3)", kDefaultBaseUrl,
                            kDefaultModel, kDefaultApiKey, false);
  p["vllm_qlora"] = preset("vLLM / SGLang (локально — Qwen + QLoRA-адаптер)", "http://127.0.0.1:8000/v1",
                           qlora_model_name(), kVllmKey, false);
  p["lm_studio"] = preset("LM Studio (локально — GGUF модели)", "http://127.0.0.1:1234/v1",
                          "qwen2.5-coder-14b-instruct", "lm-studio", true);
  p["openai"] = preset("OpenAI API (GPT-4.1 / GPT-4o / o3)", "https://api.openai.com/v1", "gpt-4o", "sk-...", true);
  p["gemini"] = preset("Google Gemini API (OpenAI-compatible)",
                       "https://generativelanguage.googleapis.com/v1beta/openai/", "gemini-2.5-pro", "AIza...", true);
  p["deepseek"] = preset("DeepSeek API (deepseek-chat / deepseek-reasoner)", "https://api.deepseek.com/v1",
                         "deepseek-chat", "sk-...", false);
  p["dashscope_qwen"] = preset("Alibaba DashScope (Qwen-Max / Qwen-VL-Max)",
                               "https://dashscope-intl.aliyuncs.com/compatible-mode/v1", "qwen-vl-max", "sk-...", true);
  return p;
}

void agent_init(py::object self, py::object base_url, py::object api_key, py::object model,
                py::object vision_enabled, py::object max_steps, py::object temperature,
                py::object execution_mode, py::object vision_model) {
  py::str url = stripped_text(base_url, "base_url");
  self.attr("base_url") = url;
  // Missing or empty gives the vLLM key word; blanks alone are not empty and strip to the empty text.
  py::object key = api_key.is_none() || is_empty_text(api_key) ? py::object(py::str(kVllmKey)) : api_key;
  py::str key_text = stripped_text(key, "api_key");
  self.attr("api_key") = key_text;
  py::str model_text = stripped_text(model, "model");
  self.attr("model") = model_text;
  self.attr("vision_enabled") = vision_enabled;
  // int() as Python has it (a fraction cut toward zero, a text of digits read), floored at 10.
  py::object steps = py::reinterpret_steal<py::object>(PyNumber_Long(max_steps.ptr()));
  if (!steps) throw py::error_already_set();
  if (steps < py::int_(10)) steps = py::int_(10);
  self.attr("max_steps") = steps;
  self.attr("temperature") = temperature;
  self.attr("execution_mode") = execution_mode;
  py::object vision;
  if (!vision_model.is_none() && !is_empty_text(vision_model)) {
    vision = stripped_text(vision_model, "vision_model");
  } else {
    py::object lower_url = url.attr("lower")();
    py::object lower_model = model_text.attr("lower")();
    bool small = false;
    for (const char* word : {"lite", "nano", "mini", "8b", "7b"}) small = small || lower_model.contains(word);
    vision = lower_url.contains(kOpenRouterHost) && small ? py::object(py::str(kSmallModelVision))
                                                          : py::object(model_text);
  }
  self.attr("vision_model") = vision;
  self.attr("client") = make_chat_client(url, key_text);
}

}  // namespace orvela::thinkwire
