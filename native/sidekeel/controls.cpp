// SPDX-License-Identifier: MIT
// The handlers of the dock's controls that start, stop and shape agent turns: the prompt's Enter key and
// the send button, the stop/continue button, the execution-mode and model badges, the settings and
// new-dialogue buttons. All run on the GUI thread.
//
// Stop and the switch to "turbo" answer an approval card only while a request is pending, that is while
// _approval_pending_id holds the id of the request now waiting (the worker sets it as it asks, and only
// _resolve_approval, on this thread, clears it, so a request seen pending here is still the one settled).
// The approval event alone cannot tell: it is also unset before the first request of the process and in
// the moment between the worker clearing it and the card appearing, and an answer given then would
// settle the next request before it was shown.
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"
#include "tooling/py_attrs.h"
#include "tooling/pytool.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

// What the model is asked when the user continues a turn that used up its steps.
constexpr const char* kContinuePrompt =
    "Продолжай выполнение задачи с того шага, на котором остановился, и доведи построение до конца.";
constexpr const char* kContinueLabel = "▶ Продолжить построение";
constexpr const char* kStopFg = "#f2b8b8";
// The model badge shows at most this many characters of the model's name after its last "/".
constexpr Py_ssize_t kModelBadgeChars = 22;

bool busy(const py::object& self) { return pytool::py_truth(self.attr("_busy")); }

// Whether an approval request waits for its answer now.
bool approval_pending(const py::object& self) {
  return !pytool::attr_or(self, "_approval_pending_id", py::none()).is_none();
}

// The settings' execution mode, "turbo" when none is stored.
py::object execution_mode(const py::object& self) {
  return self.attr("settings").attr("get")("execution_mode", "turbo");
}

}  // namespace

py::object app::update_header_badges(py::object self) {
  // A model name that is not text (a hand-edited file) shows no badge; the turn reports it when it
  // builds its agent.
  py::object model = self.attr("settings").attr("get")("model", "");
  py::str short_name("");
  if (py::isinstance<py::str>(model)) {
    py::list parts = model.attr("split")("/");
    short_name = py::str(parts[py::len(parts) - 1])[py::slice(0, kModelBadgeChars, 1)];
  }
  self.attr("model_short_lbl").attr("configure")(
      "text"_a = py::len(short_name) ? py::str("({})").format(short_name) : py::str(""));
  const bool turbo = is_text(execution_mode(self), "turbo");
  py::object colour = module_attr(turbo ? "K_ACCENT" : "K_WARN");
  self.attr("mode_btn").attr("configure")("text"_a = turbo ? "⚡ Турбо" : "🛡 Разрешать", "fg"_a = colour,
                                          "highlightbackground"_a = colour);
  return py::none();
}

py::object app::_toggle_execution_mode(py::object self) {
  const bool to_turbo = !is_text(execution_mode(self), "turbo");
  py::object settings = self.attr("settings");
  settings["execution_mode"] = to_turbo ? "turbo" : "ask";
  module_attr("_save_settings")(settings);
  self.attr("update_header_badges")();
  // A running turn keeps the mode its agent was built with; "turbo" reaches it only through the card
  // now waiting, which it answers.
  if (to_turbo && approval_pending(self)) self.attr("_resolve_approval")("turbo");
  return py::none();
}

py::object app::_open_settings(py::object self) {
  self.attr("open_chat")();
  module_attr("SettingsDialog")(self);
  return py::none();
}

py::object app::_reset_chat(py::object self) {
  if (busy(self)) return py::none();
  self.attr("history_messages").attr("clear")();
  self.attr("session_drawing_img_path") = py::none();
  for (py::handle child : self.attr("feed_inner").attr("winfo_children")()) child.attr("destroy")();
  self.attr("_add_chat_card")("Система",
                              "Начат новый диалог. Контекст открытого в КОМПАС-3D файла подхватится автоматически.",
                              "accent"_a = module_attr("K_MUTED"));
  return py::none();
}

py::object app::_on_enter(py::object self, py::object event) {
  // Bit 0 of the modifier state is Shift: the box inserts its line break as usual.
  if (pytool::py_truth(py::object(event.attr("state")) & py::int_(1))) return py::none();
  self.attr("send_prompt")();
  return py::str("break");
}

py::object app::send_prompt(py::object self) {
  if (busy(self)) return py::none();
  py::object prompt_text = self.attr("prompt_text");
  py::object text = prompt_text.attr("get")("1.0", "end").attr("strip")();
  py::object drawing = self.attr("attached_drawing_path");
  if (!pytool::py_truth(text) && !pytool::py_truth(drawing)) return py::none();
  prompt_text.attr("delete")("1.0", "end");
  self.attr("attached_drawing_path") = py::none();
  self.attr("attach_lbl").attr("pack_forget")();
  py::object label = text;
  if (pytool::py_truth(drawing)) {
    py::object name = module_attr("os").attr("path").attr("basename")(drawing);
    label = py::str("[📎 {}]\n{}").format(name, text).attr("strip")();
  }
  self.attr("_execute_agent_turn")(text, pytool::py_truth(drawing) ? drawing : py::none(), label);
  return py::none();
}

py::object app::_on_stop_or_continue(py::object self) {
  if (busy(self)) {
    // The button keeps "⏹ Стоп" until the turn ends; the agent stops at its next cancel test. A card
    // now waiting is refused, so the worker wakes to see the flag.
    self.attr("_cancel_event").attr("set")();
    if (approval_pending(self)) self.attr("_resolve_approval")("reject");
    return py::none();
  }
  if (is_text(self.attr("stop_or_cont_btn_mode"), "continue"))
    self.attr("_execute_agent_turn")(kContinuePrompt, py::none(), kContinueLabel);
  return py::none();
}

py::object app::_set_aux_action_button(py::object self, py::object mode) {
  self.attr("stop_or_cont_btn_mode") = mode;
  py::object btn = self.attr("stop_or_cont_btn");
  const bool stop = is_text(mode, "stop");
  if (stop || is_text(mode, "continue")) {
    btn.attr("configure")("text"_a = stop ? "⏹ Стоп" : "▶ Продолжить",
                          "fg"_a = stop ? py::object(py::str(kStopFg)) : module_attr("K_ACCENT"));
    // At the right end, but served first: the packer gives each sibling its room in packing order, and
    // in a narrow dock the live control must not be the one cut (the flat buttons are, from the right).
    py::dict where("side"_a = "right", "padx"_a = 4, "pady"_a = 2);
    for (py::handle sibling : btn.attr("master").attr("pack_slaves")()) {
      if (!py::str(sibling).equal(py::str(btn))) {
        where["before"] = sibling;
        break;
      }
    }
    btn.attr("pack")(**where);
  } else {
    btn.attr("pack_forget")();
  }
  return py::none();
}

}  // namespace orvela::sidekeel
