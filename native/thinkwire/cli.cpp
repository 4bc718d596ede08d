// SPDX-License-Identifier: MIT
// cli_main: one modelling task from a terminal. The command line goes through CPython's argparse (its
// usage, help and exit status 2), one agent turn runs on a fresh event loop, a progress line is printed
// per tool step, and in mode "ask" the terminal is asked before each model-changing step.
// The key in OPENAI_API_KEY belongs to a cloud provider: it is handed only to the cloud presets at
// their own addresses, never to an address given with --base-url or to a local server, and a key
// that is set but not used is named in one line so that the user knows why the endpoint refuses.
// An answer to an approval question that is none of the known words asks again rather than
// approving: a typing slip must not let a step through.
#include <string>

#include "thinkwire/agent.h"
#include "thinkwire/services.h"
#include "tooling/pytool.h"

namespace orvela::thinkwire {

namespace {

constexpr const char* kKeyEnv = "OPENAI_API_KEY";

py::object build_parser(const py::object& presets) {
  py::object argparse = py::module_::import("argparse");
  // Run as `python -m orvela.thinkwire`, the program's name would be the extension module's file name.
  py::list argv = py::module_::import("sys").attr("argv");
  const bool run_as_module =
      !argv.empty() && py::isinstance<py::str>(argv[0]) &&
      py::module_::import("os.path").attr("basename")(argv[0]).attr("startswith")("thinkwire").cast<bool>();
  py::object prog = run_as_module ? py::object(py::str("python -m orvela.thinkwire")) : py::object(py::none());
  py::object parser = argparse.attr("ArgumentParser")(
      py::arg("prog") = prog, py::arg("description") = "CLI-клиент ИИ для управления КОМПАС-3D через MCP");
  auto add = [&](const char* option, const py::dict& kw) { parser.attr("add_argument")(option, **kw); };
  add("--prompt", py::dict(py::arg("required") = true, py::arg("help") = "Текстовое задание для ИИ"));
  add("--drawing", py::dict(py::arg("default") = py::none(),
                            py::arg("help") = "Путь к чертежу (.cdw, .frw, .dxf, .pdf, .png, .jpg)"));
  add("--provider", py::dict(py::arg("choices") = py::list(presets), py::arg("default") = "openrouter",
                             py::arg("help") = "Пресет провайдера LLM"));
  add("--base-url", py::dict(py::arg("default") = py::none(), py::arg("help") = "Свой OpenAI-совместимый Base URL"));
  add("--model", py::dict(py::arg("default") = py::none(), py::arg("help") = "Имя модели"));
  // None, not the environment's key: whether that key may be used depends on the provider and the
  // address, which are known only after the parse.
  add("--api-key", py::dict(py::arg("default") = py::none(), py::arg("help") = "API-ключ провайдера"));
  add("--max-steps", py::dict(py::arg("type") = py::module_::import("builtins").attr("int"), py::arg("default") = 80,
                              py::arg("help") = "Максимум шагов агента (по умолчанию 80)"));
  add("--mode", py::dict(py::arg("choices") = py::make_tuple("turbo", "ask"), py::arg("default") = "turbo",
                         py::arg("help") = "Режим: turbo или ask"));
  add("--vision", py::dict(py::arg("action") = "store_true", py::arg("help") = "Включить передачу изображений в LLM"));
  add("--save-dataset",
      py::dict(py::arg("action") = "store_true", py::arg("help") = "Сохранить траекторию в датасет QLoRA"));
  return parser;
}

void say(const py::object& text, const char* end = "\n") {
  py::module_::import("builtins").attr("print")(text, py::arg("end") = end, py::arg("flush") = true);
}

// A preset served over TLS is a cloud provider's; the local ones are plain HTTP on this machine.
bool cloud_preset(const py::object& preset) {
  return py::str(preset["base_url"]).attr("lower")().attr("startswith")("https://").cast<bool>();
}

// The key to hand to the agent, by the rule in the file head.
py::object choose_api_key(const py::object& args, const py::object& preset, const py::object& env_key) {
  py::object option = args.attr("api_key");
  if (!option.is_none()) return pytool::py_truth(option) ? option : py::object(preset["api_key_Placeholder"]);
  if (!pytool::py_truth(env_key)) return preset["api_key_Placeholder"];
  if (cloud_preset(preset) && !pytool::py_truth(args.attr("base_url"))) return env_key;
  say(py::str(std::string(kKeyEnv) + " задан, но не передаётся: ключ из окружения получают только облачные "
                "провайдеры по их собственному адресу (без --base-url); для этого сервера укажите --api-key."));
  return preset["api_key_Placeholder"];
}

// The approval question and its decision; asks again until the answer is one of the known words.
py::object ask_approval(py::object, py::object t_args, py::object summary) {
  py::object builtins = py::module_::import("builtins");
  const std::string arguments =
      py::module_::import("json")
          .attr("dumps")(t_args, py::arg("ensure_ascii") = false, py::arg("default") = builtins.attr("str"))
          .cast<std::string>();
  std::string question = "\n[Разрешить действие?] " + py::str(summary).cast<std::string>() + "\n  " + arguments +
                         "\n  [y=Да / t=Турбо / n=Нет]: ";
  for (;;) {
    // input() prints the question to standard output; the end of input raises EOFError, which ends
    // the program.
    py::object answer = builtins.attr("input")(question).attr("strip")().attr("lower")();
    const std::string word = answer.cast<std::string>();
    if (word == "t" || word == "turbo" || word == "т") return py::str("turbo");
    if (word == "n" || word == "no" || word == "н" || word == "нет") return py::str("reject");
    if (word.empty() || word == "y" || word == "yes" || word == "да") return py::str("approve");
    question = "  Ответ «" + word + "» не распознан. Введите y (да), t (турбо) или n (нет): ";
  }
}

void print_progress(py::object step, py::object tool_name, py::object arguments, py::object) {
  py::object line = thinkwire_module().attr("format_tool_summary_ru")(tool_name, arguments);
  say(py::str("  [" + py::str(step).cast<std::string>() + "] -> " + line.cast<std::string>() + "..."));
}

}  // namespace

py::object cli_main() {
  // What loading made lives as long as the process: out of the collector's sight, the full collection
  // the COM worker runs after each job walks only what the turn itself creates.
  py::module_::import("gc").attr("freeze")();

  py::module_ m = thinkwire_module();
  py::object presets = m.attr("PROVIDER_PRESETS");
  // The key is read when the parser is built, as its default would be.
  py::object env_key = py::module_::import("os").attr("environ").attr("get")(kKeyEnv, "");
  py::object args = build_parser(presets).attr("parse_args")();

  py::object preset = presets[args.attr("provider")];
  py::object base_url = pytool::py_truth(args.attr("base_url")) ? args.attr("base_url") : py::object(preset["base_url"]);
  py::object model = pytool::py_truth(args.attr("model")) ? args.attr("model") : py::object(preset["default_model"]);
  const bool vision = args.attr("vision").cast<bool>() || py::bool_(preset["supports_vision"]).cast<bool>();
  py::object agent = m.attr("UniversalKompasAgent")(
      py::arg("base_url") = base_url, py::arg("api_key") = choose_api_key(args, preset, env_key),
      py::arg("model") = model, py::arg("vision_enabled") = vision, py::arg("max_steps") = args.attr("max_steps"),
      py::arg("execution_mode") = args.attr("mode"));

  const bool ask = args.attr("mode").cast<std::string>() == "ask";
  py::object approval = ask ? py::object(py::cpp_function(&ask_approval, py::name("_cli_approve"))) : py::none();
  py::object turn = agent.attr("run_turn")(
      py::arg("user_prompt") = args.attr("prompt"), py::arg("drawing_path") = args.attr("drawing"),
      py::arg("on_tool_start") = py::cpp_function(&print_progress, py::name("_cli_progress")),
      py::arg("approval_callback") = approval);
  py::object result = py::module_::import("asyncio").attr("run")(turn);

  say(py::str("\n=== ОТВЕТ ИИ ==="));
  say(py::str(result["answer"]));

  if (args.attr("save_dataset").cast<bool>()) {
    py::dict metadata;
    metadata["model"] = agent.attr("model");
    metadata["drawing"] = args.attr("drawing");
    py::object path = m.attr("trajectory_logger").attr("save_verified_trajectory")(
        py::arg("messages") = result["messages"], py::arg("tools_schema") = result["tools_schema"],
        py::arg("metadata") = metadata);
    say(py::str("\nТраектория сохранена в датасет: " + py::str(path).cast<std::string>()));
  }
  return py::none();
}

}  // namespace orvela::thinkwire
