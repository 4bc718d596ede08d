// SPDX-License-Identifier: MIT
// run_turn: one user request carried out as a tool-calling conversation. The set-up builds the
// conversation (the current system prompt, the open document, a drawing's analysis, picture and plan);
// the step loop then asks the model at most max_steps times and hands each call of a reply to the
// tool-call handling, followed by the picture feedback. The turn suspends only while the tool schemas
// are fetched and while a tool call runs through the tool server; the model calls, the callbacks and
// the vision requests block the turn's thread (the client releases the GIL around its waits).
//
// An error of the step loop (a failed model request above all) still ends the turn with that error,
// but the error carries the turn as far as it went as its `turn_result`: the host may have changed
// already, and the caller can show or keep what was done.
#include <string>
#include <utility>
#include <vector>

#include "thinkwire/agent.h"
#include "thinkwire/native_coroutine.h"
#include "thinkwire/turn_state.h"
#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::thinkwire {

using namespace pybind11::literals;

namespace {

const char* const kDefaultTask =
    "Внимательно проанализируй все виды, размеры, дуги и отступы на чертеже, выбери оптимальный способ построения "
    "(замкнутый 2D-эскиз для фигурных пластин/тел вращения ИЛИ относительные привязки для 3D-кронштейнов/корпусов), "
    "построй точную 3D-модель в КОМПАС-3D и обязательно проверь её через render_quad_view_preview.";
const char* const kStopped = "Выполнение остановлено пользователем.";

py::dict message(const char* role, py::object content) {
  py::dict m;
  m["role"] = role;
  m["content"] = content;
  return m;
}

// ---- set-up -------------------------------------------------------------------------------------------

void build_conversation(TurnState& st, const py::object& history) {
  py::object system_prompt = st.module.attr("SYSTEM_INSTRUCTIONS");
  if (!history.is_none() && pytool::py_truth(history)) {
    bool has_system = false;
    for (py::handle m : history) {
      st.messages.append(m);
      if (!has_system && PyDict_Check(m.ptr()) &&
          py::reinterpret_borrow<py::object>(m).attr("get")("role").equal(py::str("system"))) {
        // The first system message gets the current prompt in place, so the caller's record sees it too.
        py::reinterpret_borrow<py::dict>(m)["content"] = system_prompt;
        has_system = true;
      }
    }
    if (!has_system) st.messages.insert(0, message("system", system_prompt));
  } else {
    st.messages.append(message("system", system_prompt));
  }
}

py::str context_note(TurnState& st, const py::object& include) {
  if (!pytool::py_truth(include)) return py::str("");
  py::object snap = st.module.attr("_safe_get_active_context")();
  if (!PyDict_Check(snap.ptr()) || !pytool::py_truth(snap)) return py::str("");
  py::object active = snap.attr("get")("has_active_document");
  if (!pytool::py_truth(active)) return py::str("");
  return py::str("\n\n[ТЕКУЩИЙ ОТКРЫТЫЙ ФАЙЛ ПОЛЬЗОВАТЕЛЯ В ОКНЕ КОМПАС-3D]:\n```json\n") + json_text(snap) +
         py::str("\n```\n(Если пользователь просит изменить/доработать текущую модель — редактируй ЭТОТ открытый "
                 "документ без вызова create_part!)");
}

py::str task_text(const py::object& user_prompt) {
  if (!PyUnicode_Check(user_prompt.ptr())) {
    throw py::type_error(std::string("user_prompt должен быть текстом (str), получено ") +
                         Py_TYPE(user_prompt.ptr())->tp_name);
  }
  py::str text = user_prompt.attr("strip")();
  return pytool::py_truth(text) ? text : py::str(kDefaultTask);
}

void drawing_message(TurnState& st, const py::str& prompt_text, const py::str& ctx_note) {
  py::object json = py::module_::import("json");
  st.drawing_summary = st.module.attr("analyze_drawing_file")(st.drawing_path);
  py::dict compact;
  for (auto item : py::dict(st.drawing_summary)) {
    if (!py::reinterpret_borrow<py::object>(item.first).equal(py::str("rendered_images"))) compact[item.first] = item.second;
  }
  py::object imgs = st.drawing_summary.attr("get")("rendered_images");
  if (imgs.is_none() || !pytool::py_truth(imgs)) imgs = py::list();
  if (pytool::py_truth(imgs) && is_existing_file(imgs[py::int_(0)])) {
    st.orig_drawing_img_path = imgs[py::int_(0)];
    st.orig_drawing_data_url = st.module.attr("_encode_image_data_url")(st.orig_drawing_img_path);
  }
  const bool vision = vision_on(st);
  if (vision && pytool::py_truth(st.orig_drawing_img_path)) {
    thought(st, py::str("📐 Фаза 0: анализирую чертёж, выписываю все размеры и проверяю размерные цепи..."));
    py::object plan = st.agent.attr("_run_blueprint_preanalysis")(st.orig_drawing_img_path, compact, prompt_text);
    st.blueprint_spec_text = plan.is_none() ? py::object(py::str("")) : plan;
    if (pytool::py_truth(st.blueprint_spec_text)) thought(st, py::str("📋 Инженерный план чертежа:\n") + py::str(st.blueprint_spec_text));
  }
  py::object spec_block = pytool::py_truth(st.blueprint_spec_text)
                              ? py::object(py::str("\n\n[ПРЕДВАРИТЕЛЬНЫЙ ИНЖЕНЕРНЫЙ РАЗБОР ЧЕРТЕЖА — ИСПОЛЬЗУЙ ВСЕ "
                                                   "УКАЗАННЫЕ РАЗМЕРЫ И ПРИВЯЗКИ!]:\n") +
                                           py::str(st.blueprint_spec_text))
                              : py::object(py::str(""));
  py::object file_name = py::module_::import("os.path").attr("basename")(st.drawing_path);
  py::object meta_json = json.attr("dumps")(compact, "ensure_ascii"_a = false, "indent"_a = 2);
  py::object enriched = prompt_text + ctx_note + py::str("\n\n[ДАННЫЕ ЗАГРУЖЕННОГО ЧЕРТЕЖА `") + py::str(file_name) +
                        py::str("`]:\n```json\n") + meta_json + py::str("\n```") + spec_block +
                        py::str("\n\nТеперь точно выполни этот инженерный план в КОМПАС-3D (для фигурных плоских "
                                "деталей строй базовый контур ОДНИМ замкнутым эскизом `create_sketch` + "
                                "`extrude_sketch`, для тел вращения — `revolve_sketch`, для 3D-блоков/пазов/арок — "
                                "`add_box_3d`/`place_box_relative`/`place_cylinder_relative`/`cut_arch_3d`/"
                                "`add_rib_3d`), следи чтобы `bodies_count == 1` и не было `warning`, и в конце "
                                "ОБЯЗАТЕЛЬНО вызови `render_quad_view_preview` для проверки ОТК!");
  if (vision && pytool::py_truth(imgs)) {
    py::list content;
    py::dict text;
    text["type"] = "text";
    text["text"] = enriched;
    content.append(text);
    // The first three listed pictures, each only when its file is there: a missing one is not replaced.
    py::list first_three = imgs[py::slice(0, 3, 1)];
    for (py::handle p : first_three) {
      if (!pytool::py_truth(p) || !is_existing_file(p)) continue;
      py::dict url;
      url["url"] = st.module.attr("_encode_image_data_url")(p);
      py::dict part;
      part["type"] = "image_url";
      part["image_url"] = url;
      content.append(part);
    }
    st.messages.append(message("user", content));
  } else {
    st.messages.append(message("user", enriched));
  }
}

// ---- the reply ----------------------------------------------------------------------------------------

const char* json_kind(py::handle v) {
  if (v.is_none()) return "null";
  if (PyBool_Check(v.ptr())) return "логическое значение";
  if (PyLong_Check(v.ptr()) || PyFloat_Check(v.ptr())) return "число";
  if (PyUnicode_Check(v.ptr())) return "строка";
  if (PyList_Check(v.ptr())) return "массив";
  // What is left of a decoded reply is an object (a dictionary, or the client's record of one); no class
  // name of ours is shown to the model.
  return "объект";
}

// A native call of the reply. Arguments missing or empty become "{}", so a call without arguments
// runs; text that does not decode to an object is echoed as the model wrote it and runs nothing.
NormalizedCall normalize_native(py::handle tc, size_t index, long long step) {
  py::object loads = py::module_::import("json").attr("loads");
  NormalizedCall c;
  py::object id = orvela::pytool::attr_or(tc, "id", py::none());
  c.id = PyUnicode_Check(id.ptr()) ? id : py::str("call_" + std::to_string(step) + "_" + std::to_string(index + 1));
  py::object function = orvela::pytool::attr_or(tc, "function", py::none());
  py::object name = function.is_none() ? py::object(py::none()) : orvela::pytool::attr_or(function, "name", py::none());
  py::object raw = function.is_none() ? py::object(py::none()) : orvela::pytool::attr_or(function, "arguments", py::none());
  if (PyUnicode_Check(name.ptr())) {
    c.name = name;
  } else {
    // The echo needs a text; the model reads its own value back in the refusal.
    c.name = name.is_none() ? py::str("") : echo_text(name);
    c.refusal = name.is_none() ? "В вызове нет имени инструмента (function.name): вызов не выполнялся. Укажите имя "
                                 "инструмента строкой."
                               : std::string("Имя инструмента должно быть строкой, а получено значение типа «") +
                                     json_kind(name) + "»: вызов не выполнялся.";
  }
  if (raw.is_none() || (PyUnicode_Check(raw.ptr()) && !pytool::py_truth(raw))) raw = py::str("{}");
  if (PyDict_Check(raw.ptr())) {
    // An endpoint that sends the arguments as an object rather than as JSON text.
    c.arguments = raw;
    c.raw_arguments = echo_text(raw);
  } else if (!PyUnicode_Check(raw.ptr())) {
    c.arguments = py::dict();
    c.raw_arguments = echo_text(raw);
    if (c.refusal.empty()) c.refusal = std::string("Аргументы вызова должны быть JSON-текстом объекта, а получено "
                                                   "значение типа «") + json_kind(raw) + "»: инструмент не выполнялся.";
  } else {
    c.raw_arguments = raw;
    try {
      c.arguments = loads(raw);
      if (!PyDict_Check(c.arguments.ptr()) && c.refusal.empty()) {
        c.refusal = std::string("Аргументы вызова должны быть JSON-объектом {\"имя_параметра\": значение}, а получено "
                                "значение типа «") + json_kind(c.arguments) + "»: инструмент не выполнялся.";
      }
    } catch (py::error_already_set& e) {
      if (!orvela::pytool::ordinary_error(e)) throw;
      c.arguments = py::dict();
      if (c.refusal.empty()) {
        c.refusal = "Аргументы вызова — не корректный JSON (" + py::str(error_message(e)).cast<std::string>() +
                    "): инструмент не выполнялся. Передайте аргументы одним JSON-объектом {\"имя_параметра\": "
                    "значение}.";
      }
    }
  }
  return c;
}

struct Reply {
  py::object text;  // the content, or the empty text
  bool native = false;
  std::vector<NormalizedCall> calls;
};

Reply read_reply(TurnState& st, const py::object& response, long long step) {
  py::object msg = response.attr("choices")[py::int_(0)].attr("message");
  Reply r;
  py::object content = orvela::pytool::attr_or(msg, "content", py::none());
  r.text = content.is_none() || !pytool::py_truth(content) ? py::object(py::str(""))
                                                 : (PyUnicode_Check(content.ptr()) ? content : py::object(py::str(content)));
  py::object tool_calls = orvela::pytool::attr_or(msg, "tool_calls", py::none());
  if (!tool_calls.is_none() && pytool::py_truth(tool_calls)) {
    r.native = true;
    size_t i = 0;
    for (py::handle tc : tool_calls) r.calls.push_back(normalize_native(tc, i++, step));
    return r;
  }
  py::object parsed = st.module.attr("_parse_qwen_xml_tool_calls")(r.text);
  for (py::handle c : parsed) {
    NormalizedCall n;
    n.id = c["id"];
    n.name = c["name"];
    n.arguments = c["arguments"];
    n.raw_arguments = json_text(n.arguments);
    r.calls.push_back(std::move(n));
  }
  return r;
}

void append_assistant_with_calls(TurnState& st, const Reply& r) {
  py::list calls;
  for (const NormalizedCall& c : r.calls) {
    py::dict function;
    function["name"] = c.name;
    function["arguments"] = c.raw_arguments;
    py::dict entry;
    entry["id"] = c.id;
    entry["type"] = "function";
    entry["function"] = function;
    calls.append(entry);
  }
  py::dict m;
  m["role"] = "assistant";
  m["content"] = r.native && !pytool::py_truth(r.text) ? py::object(py::none()) : r.text;
  m["tool_calls"] = calls;
  st.messages.append(m);
}

py::dict turn_result(const TurnState& st) {
  py::dict d;
  d["answer"] = st.final_answer;
  d["tool_trace"] = st.tool_trace;
  d["messages"] = st.messages;
  d["tools_schema"] = st.tools_schema ? st.tools_schema : py::none();
  d["preview_data_url"] = st.latest_preview_data_url;
  d["drawing_summary"] = st.drawing_summary;
  d["active_drawing_img_path"] = st.orig_drawing_img_path;
  d["reached_step_limit"] = st.reached_step_limit;
  d["cancelled"] = st.cancelled;
  d["execution_mode"] = orvela::pytool::attr_or(st.agent, "execution_mode", py::none());
  return d;
}

bool stop_pressed(const TurnState& st) {
  return given(st.cb.cancel_event) && pytool::py_truth(st.cb.cancel_event.attr("is_set")());
}

struct TurnArgs {
  py::object self, user_prompt, history, drawing_path, session_drawing_img_path, include_active_doc_context;
  TurnCallbacks cb;
};

Coroutine turn_body(TurnArgs a) {
  TurnState st;
  st.module = thinkwire_module();
  st.agent = a.self;
  st.cb = a.cb;
  st.drawing_path = a.drawing_path;

  // Set-up: an error here ends the turn before its first model call.
  py::object schemas = st.module.attr("get_openai_tools_schema")();
  st.tools_schema = co_await awaited(std::move(schemas));
  build_conversation(st, a.history);
  py::str ctx_note = context_note(st, a.include_active_doc_context);
  if (pytool::py_truth(a.session_drawing_img_path) && is_existing_file(a.session_drawing_img_path)) {
    st.orig_drawing_img_path = a.session_drawing_img_path;
    st.orig_drawing_data_url = st.module.attr("_encode_image_data_url")(st.orig_drawing_img_path);
  }
  py::str prompt_text = task_text(a.user_prompt);
  if (a.drawing_path.is_none() || !pytool::py_truth(a.drawing_path)) {
    st.messages.append(message("user", prompt_text + ctx_note));
  } else {
    drawing_message(st, prompt_text, ctx_note);
  }

  try {
    py::object max_steps = py::reinterpret_steal<py::object>(PyNumber_Index(st.agent.attr("max_steps").ptr()));
    if (!max_steps) throw py::error_already_set();
    bool ended = false;
    for (py::object step = py::int_(0); step < max_steps; step = step + py::int_(1)) {
      if (stop_pressed(st)) {
        st.cancelled = true;
        st.final_answer = py::str(kStopped);
        ended = true;
        break;
      }
      py::object client = st.agent.attr("client");
      py::object response = client.attr("chat").attr("completions").attr("create")(
          "model"_a = st.agent.attr("model"), "messages"_a = st.messages, "tools"_a = st.tools_schema,
          "tool_choice"_a = "auto", "temperature"_a = st.agent.attr("temperature"));
      Reply reply = read_reply(st, response, st.tool_step_counter);

      if (reply.calls.empty()) {
        if (reminder_due(st)) {
          st.messages.append(message("assistant", reply.text));
          append_reminder(st);
          continue;
        }
        st.final_answer = reply.text;
        st.messages.append(message("assistant", st.final_answer));
        ended = true;
        break;
      }

      py::object pattern = st.module.attr("_TOOL_CALL_TAG_RE");
      py::str clean = pattern.attr("sub")("", reply.text).attr("strip")();
      if (pytool::py_truth(clean)) thought(st, clean);
      append_assistant_with_calls(st, reply);
      st.pending_vision_feedback.clear();

      for (const NormalizedCall& call : reply.calls) {
        CallProgress progress;
        if (!admit_tool_call(st, call, progress)) continue;
        py::object result_text;
        bool is_error = false;
        bool ran = false;
        try {
          py::object running = st.module.attr("_execute_mcp_tool")(call.name, call.arguments);
          py::object outcome = co_await awaited(std::move(running));
          ran = true;
          py::tuple pair = py::reinterpret_steal<py::tuple>(PySequence_Tuple(outcome.ptr()));
          if (!pair) throw py::error_already_set();
          if (pair.size() != 2) throw py::value_error("_execute_mcp_tool: ожидалась пара (текст, список картинок)");
          result_text = pair[0];
          after_tool_result(st, call.name, result_text, pair[1]);
        } catch (...) {
          // By the one error map: a refused value of the C++ logic (std::invalid_argument) reaches the
          // model as the ValueError any other caller sees.
          py::error_already_set e = pytool::current_python_error();
          if (!orvela::pytool::ordinary_error(e)) throw e;
          is_error = true;
          result_text = error_result_text(error_message(e));
          if (!ran) forget_signature(st, progress, e);
        }
        finish_tool_call(st, call, result_text, is_error);
      }
      if (st.cancelled) {
        st.final_answer = py::str(kStopped);
        ended = true;
        break;
      }
      end_of_step_feedback(st);
    }
    if (!ended) {
      st.reached_step_limit = true;
      py::object steps_now = py::reinterpret_steal<py::object>(PyNumber_Index(st.agent.attr("max_steps").ptr()));
      if (!steps_now) throw py::error_already_set();
      st.final_answer = py::str("Выполнено ") + py::str(steps_now) + py::str(" шагов рассуждений (") +
                        py::str(std::to_string(st.tool_step_counter)) +
                        py::str(" операций MCP). Нажмите «Продолжить», чтобы агент довёл построение до конца.");
    }
  } catch (...) {
    py::error_already_set e = pytool::current_python_error();
    try {
      py::setattr(e.value(), "turn_result", turn_result(st));
    } catch (py::error_already_set&) {
      // An exception object that takes no attributes still propagates as it is.
    }
    throw e;
  }
  co_return turn_result(st);
}

}  // namespace

py::str json_text(py::handle value, bool sort_keys) {
  return py::module_::import("json").attr("dumps")(value, "ensure_ascii"_a = false, "sort_keys"_a = sort_keys);
}

py::str echo_text(py::handle value) {
  // A record of the chat client stands for the JSON object it was decoded from: echoed as that object,
  // never as its repr.
  py::object plain = py::cpp_function([](py::handle v) -> py::object {
    if (orvela::pytool::has_attr(v, "model_dump")) return v.attr("model_dump")();
    return py::str(v);
  });
  return py::module_::import("json").attr("dumps")(value, "ensure_ascii"_a = false, "default"_a = plain);
}

bool is_existing_file(py::handle path) {
  if (path.is_none() || !pytool::py_truth(path)) return false;
  return pytool::py_truth(py::module_::import("os.path").attr("isfile")(path));
}

bool vision_on(const TurnState& st) { return pytool::py_truth(orvela::pytool::attr_or(st.agent, "vision_enabled", py::none())); }

py::str error_message(const py::error_already_set& e) {
  try {
    return py::str(e.value());
  } catch (py::error_already_set&) {
    return py::str("");
  }
}

py::object run_turn(py::object self, py::object user_prompt, py::object history, py::object drawing_path,
                    py::object session_drawing_img_path, py::object include_active_doc_context,
                    py::object on_thought, py::object on_tool_start, py::object on_tool_end,
                    py::object approval_callback, py::object on_mode_changed, py::object cancel_event) {
  TurnArgs a{std::move(self), std::move(user_prompt), std::move(history), std::move(drawing_path),
             std::move(session_drawing_img_path), std::move(include_active_doc_context),
             TurnCallbacks{std::move(on_thought), std::move(on_tool_start), std::move(on_tool_end),
                           std::move(approval_callback), std::move(on_mode_changed), std::move(cancel_event)}};
  return to_python(turn_body(std::move(a)), "UniversalKompasAgent.run_turn");
}

}  // namespace orvela::thinkwire
