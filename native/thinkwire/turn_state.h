// SPDX-License-Identifier: MIT
// The state of one agent turn (run_turn), shared by its three parts: the set-up and step loop
// (turn.cpp), the handling of one tool call (tool_calls.cpp) and the picture checks (visual_check.cpp).
// Everything here lives for one call of run_turn and is touched only on the turn's thread with the GIL
// held; only the agent's execution_mode outlives the turn. Private to this folder.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace orvela::thinkwire {

namespace py = pybind11;

struct TurnCallbacks {
  py::object on_thought, on_tool_start, on_tool_end, approval_callback, on_mode_changed, cancel_event;
};

struct PendingPicture {
  py::object tool, data_url, result_text;
};

struct TurnState {
  py::module_ module;  // orvela.thinkwire: its names are read when used
  py::object agent;
  TurnCallbacks cb;
  py::object drawing_path;

  // Set-up.
  py::object tools_schema;
  py::list messages;
  py::object drawing_summary = py::none();
  py::object orig_drawing_img_path = py::none();
  py::object orig_drawing_data_url = py::none();
  py::object blueprint_spec_text = py::str("");

  // Step loop and tool calls.
  py::list tool_trace;
  py::object final_answer = py::str("");
  bool reached_step_limit = false;
  bool cancelled = false;
  long long tool_step_counter = 0;
  std::vector<py::object> recent_geom_signatures;  // oldest first, at most 12

  // Pictures.
  py::object latest_preview_data_url = py::none();
  bool quad_preview_done = false;
  int otk_fail_rounds = 0;
  bool forced_quad_reminder = false;
  std::vector<PendingPicture> pending_vision_feedback;
};

// One call of a reply, normalised: the echo the model sees and what the tool gets.
struct NormalizedCall {
  py::object id, name, arguments, raw_arguments;
  // Why the call is answered without running (arguments that are no JSON object, a name that is no
  // text); empty when it may run.
  std::string refusal;
};

// The progress of one call through admission, for its end.
struct CallProgress {
  bool guarded = false;
  bool signature_recorded = false;
};

constexpr int kMaxOtkFixRounds = 2;

// json.dumps(value, ensure_ascii=False), plus sort_keys when asked: the separators ", " and ": ".
py::str json_text(py::handle value, bool sort_keys = false);
// The same for a value the model sent where text belongs, whatever it is (str() for what JSON cannot
// write), so that it can be echoed back.
py::str echo_text(py::handle value);
// True when `f` is given (not None).
inline bool given(const py::object& f) { return f && !f.is_none(); }
// os.path.isfile(path) for a non-empty text path.
bool is_existing_file(py::handle path);
// The turn's agent attribute vision_enabled, tested now.
bool vision_on(const TurnState& st);
// The message a Python error carries: str(error), the empty text when it has none.
py::str error_message(const py::error_already_set& e);

// Tool-call handling (tool_calls.cpp). `admit_tool_call` runs Stop, counting, approval, the start
// callback and the duplicate guard, and answers a call that is not to run itself; it returns whether
// the call is to be executed. `forget_signature` drops the guard's signature of a call whose tool
// raised (`e`) unless the failure leaves open whether it ran. `finish_tool_call` writes trace, end
// callback and tool message.
bool admit_tool_call(TurnState& st, const NormalizedCall& call, CallProgress& progress);
void forget_signature(TurnState& st, const CallProgress& progress, const py::error_already_set& e);
void finish_tool_call(TurnState& st, const NormalizedCall& call, py::object result_text, bool is_error);
// The result text of a call that raised.
py::str error_result_text(const py::str& message);
// The tool message answering `call`.
void append_tool_message(TurnState& st, const NormalizedCall& call, py::object content);

// Picture checks (visual_check.cpp).
void after_tool_result(TurnState& st, const py::object& tool_name, const py::object& result_text,
                       const py::object& pictures);
void end_of_step_feedback(TurnState& st);
bool reminder_due(TurnState& st);
void append_reminder(TurnState& st);

// Progress text to on_thought, when given.
void thought(TurnState& st, const py::object& text);

}  // namespace orvela::thinkwire
