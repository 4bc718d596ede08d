// SPDX-License-Identifier: MIT
// The agent turn runner: _execute_agent_turn prepares one turn on the GUI thread and starts a daemon
// worker thread for it; the worker builds the agent from the settings as they stood when the turn
// started, runs its asynchronous run_turn to the end on an event loop of its own, and posts every change
// of the feed and the controls to the GUI thread (turn_post.h), last the step that frees the controls.
//
// Threads and what each owns:
//   GUI thread -- _busy, step_widgets, every widget; it writes history_messages, last_tools_schema and
//                 session_drawing_img_path only while no turn runs (every starter of a turn tests _busy)
//   worker     -- the agent, its model and tool calls, the approval wait (GIL released while it blocks);
//                 at the end it replaces history_messages and last_tools_schema together, each as a whole
//                 value and both in one step under the GIL, so the dataset button, which reads them at
//                 any time, sees the old pair or the new one, never one of each
// A worker is never joined: the panel may close while it still runs or waits on an approval; its posts
// are then dropped.
#include <pybind11/pybind11.h>

#include <string>

#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"
#include "sidekeel/turn_post.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

constexpr const char* kUserAccent = "#5b8dd9";  // the user's own cards

py::object get(py::handle mapping, const char* key, py::object dflt) { return mapping.attr("get")(key, dflt); }

// The agent of one turn, every setting taken from the copy made when the turn started.
py::object build_agent(py::handle cfg) {
  py::object base_url = cfg[py::str("base_url")];
  py::object api_key = cfg[py::str("api_key")];
  if (!pytool::py_truth(api_key)) api_key = py::str("ollama");
  py::object model = cfg[py::str("model")];
  const bool vision = pytool::py_truth(get(cfg, "vision_enabled", py::bool_(true)));
  py::object max_steps = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyLong_Type))(
      get(cfg, "max_steps", py::int_(80)));
  py::object mode = get(cfg, "execution_mode", py::str("turbo"));
  return module_attr("UniversalKompasAgent")("base_url"_a = base_url, "api_key"_a = api_key, "model"_a = model,
                                             "vision_enabled"_a = vision, "max_steps"_a = max_steps,
                                             "execution_mode"_a = mode);
}

// The callbacks the agent calls on the worker: each computes what it needs there and posts the change.
py::cpp_function on_thought(py::object self) {
  return py::cpp_function(
      [self](py::object thought_txt) {
        post_to_gui(self, py::cpp_function([self, thought_txt]() {
          self.attr("_add_chat_card")("План ИИ", thought_txt, module_attr("K_MUTED"));
        }, py::name("_ui")));
      },
      py::name("_on_thought"), py::arg("thought_txt"));
}

py::cpp_function on_start(py::object self, py::dict step_widgets) {
  return py::cpp_function(
      [self, step_widgets](py::object idx, py::object t_name, py::object t_args, py::object /*_is_ro*/) {
        py::object summary = module_attr("format_tool_summary_ru")(t_name, t_args);
        post_to_gui(self, py::cpp_function([self, step_widgets, idx, summary]() {
          step_widgets[idx] = self.attr("_add_step_row")(idx, summary);
        }, py::name("_ui")));
      },
      py::name("_on_start"), py::arg("idx"), py::arg("t_name"), py::arg("t_args"), py::arg("_is_ro"));
}

py::cpp_function on_end(py::object self, py::dict step_widgets) {
  return py::cpp_function(
      [self, step_widgets](py::object idx, py::object t_name, py::object t_args, py::object /*_out*/,
                           py::object is_err) {
        py::object summary = module_attr("format_tool_summary_ru")(t_name, t_args);
        const bool failed = pytool::py_truth(is_err);
        post_to_gui(self, py::cpp_function([self, step_widgets, idx, summary, failed]() {
          py::object row = step_widgets.attr("get")(idx);
          if (row.is_none()) return;  // a refused step has no row
          row.attr("configure")("text"_a = py::str("{} [{}] {}").format(failed ? "✕" : "✓", idx, summary),
                                "fg"_a = module_attr(failed ? "K_ERR" : "K_OK"));
        }, py::name("_ui")));
      },
      py::name("_on_end"), py::arg("idx"), py::arg("t_name"), py::arg("t_args"), py::arg("_out"),
      py::arg("is_err"));
}

void post_card(py::handle self, py::object title, py::object body, const char* accent) {
  py::object owner = py::reinterpret_borrow<py::object>(self);
  post_to_gui(self, py::cpp_function([owner, title, body, accent]() {
    owner.attr("_add_chat_card")(title, body, module_attr(accent));
  }, py::name("_ui")));
}

// Stores what the turn returned and posts its answer card; sets `hit_limit`.
void take_result(py::handle self, py::handle cfg, py::handle result, bool& hit_limit) {
  py::object messages = result[py::str("messages")];
  py::object tools_schema;
  try {
    tools_schema = result[py::str("tools_schema")];
  } catch (py::error_already_set&) {
    py::setattr(self, "history_messages", messages);  // stored before the missing schema fails the turn
    throw;
  }
  // Both in one step: no Python code runs between the two stores.
  py::setattr(self, "history_messages", messages);
  py::setattr(self, "last_tools_schema", tools_schema);
  py::object drawing = get(result, "active_drawing_img_path", py::none());
  if (pytool::py_truth(drawing)) py::setattr(self, "session_drawing_img_path", drawing);
  hit_limit = pytool::py_truth(get(result, "reached_step_limit", py::none()));
  py::object answer = get(result, "answer", py::none());
  if (!pytool::py_truth(answer)) answer = py::str("Готово.");
  py::object title = cfg[py::str("model")].attr("split")("/")[py::int_(-1)];
  post_card(self, title, answer, "K_ACCENT");
}

// The worker body: one guarded run of the turn, its error card, and in every case the step that frees
// the controls.
void run_worker(py::object self, py::object prompt, py::object drawing_path, py::object cfg, py::dict step_widgets) {
  bool hit_limit = false;
  auto post_done = [&] {
    const bool limit = hit_limit;
    post_to_gui(self, py::cpp_function([self, limit]() {
      py::setattr(self, "_busy", py::bool_(false));
      self.attr("send_btn").attr("configure")("state"_a = "normal", "bg"_a = module_attr("K_ACCENT_DARK"));
      self.attr("_set_aux_action_button")(limit ? "continue" : "none");
      self.attr("_refresh_active_doc_once")();
    }, py::name("_done")));
  };
  try {
    try {
      py::object agent = build_agent(cfg);
      py::object turn = agent.attr("run_turn")(
          "user_prompt"_a = prompt, "history"_a = self.attr("history_messages"), "drawing_path"_a = drawing_path,
          "session_drawing_img_path"_a = self.attr("session_drawing_img_path"), "on_thought"_a = on_thought(self),
          "on_tool_start"_a = on_start(self, step_widgets), "on_tool_end"_a = on_end(self, step_widgets),
          "approval_callback"_a = self.attr("_show_approval_card_sync"),
          "cancel_event"_a = self.attr("_cancel_event"));
      py::object result = module_attr("asyncio").attr("run")(turn);
      take_result(self, cfg, result, hit_limit);
    } catch (...) {
      py::error_already_set e = pytool::current_python_error();
      if (!pytool::ordinary_error(e)) throw;
      py::object kind = py::type::handle_of(e.value()).attr("__name__");
      post_card(self, py::str("Ошибка"), py::str("{}: {}").format(kind, e.value()), "K_ERR");
    }
  } catch (...) {
    post_done();
    throw;
  }
  post_done();
}

}  // namespace

py::object app::_execute_agent_turn(py::object self, py::object prompt, py::object drawing_path, py::object user_label,
                                    py::object override_drawing_img) {
  if (pytool::py_truth(override_drawing_img) &&
      pytool::py_truth(module_attr("os").attr("path").attr("isfile")(override_drawing_img)))
    py::setattr(self, "session_drawing_img_path", override_drawing_img);
  py::setattr(self, "_busy", py::bool_(true));
  try {
    self.attr("_cancel_event").attr("clear")();
    self.attr("send_btn").attr("configure")("state"_a = "disabled", "bg"_a = module_attr("K_CARD_BG"));
    self.attr("_set_aux_action_button")("stop");
    self.attr("_add_chat_card")("Вы", user_label, kUserAccent);
    py::dict step_widgets;
    py::object cfg = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyDict_Type))(
        self.attr("settings"));
    py::cpp_function worker([self, prompt, drawing_path, cfg, step_widgets]() {
      run_worker(self, prompt, drawing_path, cfg, step_widgets);
    }, py::name("_worker"));
    module_attr("threading").attr("Thread")("target"_a = worker, "name"_a = "sidekeel-turn", "daemon"_a = true)
        .attr("start")();
  } catch (...) {
    // No worker runs, so nothing else would ever free the controls: without this the panel would refuse
    // every later turn.
    py::setattr(self, "_busy", py::bool_(false));
    pytool::best_effort([&] {
      self.attr("send_btn").attr("configure")("state"_a = "normal", "bg"_a = module_attr("K_ACCENT_DARK"));
    });
    pytool::best_effort([&] { self.attr("_set_aux_action_button")("none"); });
    throw;
  }
  return py::none();
}

}  // namespace orvela::sidekeel
