// SPDX-License-Identifier: MIT
// One tool call of a reply, in its fixed order: Stop, counter, read-only test, approval, start callback,
// duplicate guard, execution (in turn.cpp, the one place that awaits), trace, end callback, tool message.
// Every call gets exactly one tool message, so the conversation stays well formed for the next model
// call; nothing the user refused, the guard blocked or the arguments ruled out reaches the host.
//
// Approval is fail-safe: the mode asks unless it reads "turbo" (after trimming and lower-casing), and a
// decision other than "approve" or "turbo" refuses the call. The guard's signature of a builder call
// is kept after a call whose outcome is unknown (a worker time-out, a lost host: the job may still have
// built the feature) and dropped when the tool itself refused, so a corrected retry is not blocked.
#include <algorithm>
#include <string>

#include "thinkwire/agent.h"
#include "thinkwire/turn_state.h"
#include "tooling/py_attrs.h"
#include "tooling/pytool.h"

namespace orvela::thinkwire {

namespace {

const char* const kGuardedTools[] = {"add_box_3d",          "cut_box_3d",           "add_cylinder_3d", "cut_cylinder_3d",
                                     "place_box_relative",  "place_cylinder_relative", "cut_arch_3d",   "add_rib_3d"};
const char* const kGuardResetTools[] = {"reset_part", "create_part"};
constexpr size_t kMaxSignatures = 12;
constexpr size_t kComparedSignatures = 4;

bool name_in(const py::object& name, const char* const* begin, const char* const* end) {
  if (!PyUnicode_Check(name.ptr())) return false;
  return std::any_of(begin, end, [&](const char* n) { return name.equal(py::str(n)); });
}

py::dict trace_record(const NormalizedCall& call, py::object result, bool is_error) {
  py::dict r;
  r["tool"] = call.name;
  r["arguments"] = call.arguments;
  r["result"] = result;
  r["is_error"] = is_error;
  return r;
}

py::str status_text(const char* status) {
  py::dict d;
  d["status"] = status;
  return json_text(d);
}

bool mode_is_turbo(const py::object& mode) {
  if (!PyUnicode_Check(mode.ptr())) return false;
  return mode.attr("strip")().attr("lower")().equal(py::str("turbo"));
}

bool is_word(const py::object& v, const char* word) { return PyUnicode_CheckExact(v.ptr()) && v.equal(py::str(word)); }

void start_callback(TurnState& st, const NormalizedCall& call, bool read_only) {
  if (given(st.cb.on_tool_start)) st.cb.on_tool_start(st.tool_step_counter, call.name, call.arguments, read_only);
}

void end_callback(TurnState& st, const NormalizedCall& call, py::object text, bool is_error) {
  if (given(st.cb.on_tool_end)) st.cb.on_tool_end(st.tool_step_counter, call.name, call.arguments, text, is_error);
}

// The guard's text for a repeated builder call.
py::str duplicate_text(const py::object& name) {
  py::dict d;
  d["status"] = "blocked_duplicate_call";
  d["error"] = py::str("СТОП-ПОВТОР: операция `") + py::str(name) +
               py::str("` с точно такими же координатами/размерами уже только что выполнялась! Повторное "
                       "выполнение с другим именем ничего не изменит. Если вырез не задел материал — вы "
                       "ПЕРЕПУТАЛИ ОСИ (например, поменяйте `dx` и `dy`, чтобы сделать ПОПЕРЕЧНЫЙ паз!), либо "
                       "вызовите `list_feature_layout` и проверьте реальные интервалы X/Y/Z!");
  return json_text(d);
}

// Whether a failure leaves open that the job ran (or runs yet) on the COM worker.
bool outcome_unknown(const py::error_already_set& e) {
  if (e.matches(PyExc_TimeoutError)) return true;
  try {
    py::object lost = py::module_::import("orvela.hostlink").attr("HostConnectionLost");
    return e.matches(lost);
  } catch (py::error_already_set&) {
    return false;
  }
}

}  // namespace

py::str error_result_text(const py::str& message) {
  py::dict d;
  d["status"] = "error";
  d["error"] = message;
  return json_text(d);
}

void append_tool_message(TurnState& st, const NormalizedCall& call, py::object content) {
  py::dict m;
  m["role"] = "tool";
  m["tool_call_id"] = call.id;
  m["content"] = content;
  st.messages.append(m);
}

bool admit_tool_call(TurnState& st, const NormalizedCall& call, CallProgress& progress) {
  if (given(st.cb.cancel_event) && pytool::py_truth(st.cb.cancel_event.attr("is_set")())) {
    st.cancelled = true;
    append_tool_message(st, call, status_text("cancelled_by_user"));
    return false;
  }
  ++st.tool_step_counter;
  const bool read_only = PyUnicode_Check(call.name.ptr()) && st.module.attr("READ_ONLY_TOOLS").contains(call.name);

  if (!call.refusal.empty()) {
    // Arguments that are no object, or no tool name: nothing to approve or guard, and nothing runs.
    start_callback(st, call, read_only);
    finish_tool_call(st, call, error_result_text(py::str(call.refusal)), true);
    return false;
  }

  if (!mode_is_turbo(orvela::pytool::attr_or(st.agent, "execution_mode", py::none())) && !read_only &&
      given(st.cb.approval_callback)) {
    py::object summary = st.module.attr("format_tool_summary_ru")(call.name, call.arguments);
    py::object decision = st.cb.approval_callback(call.name, call.arguments, summary);
    if (is_word(decision, "turbo")) {
      st.agent.attr("execution_mode") = "turbo";
      if (given(st.cb.on_mode_changed)) st.cb.on_mode_changed("turbo");
    } else if (!is_word(decision, "approve")) {
      py::dict d;
      d["status"] = "rejected_by_user";
      d["message"] = py::str("Пользователь отклонил выполнение действия '") + py::str(summary) +
                     py::str("'. Не повторяй отклонённый шаг без изменений — уточни у пользователя или "
                             "скорректируй план.");
      py::str rejection = json_text(d);
      py::dict record = trace_record(call, rejection, true);
      record["rejected"] = true;
      st.tool_trace.append(record);
      end_callback(st, call, py::str("Отклонено пользователем"), true);
      append_tool_message(st, call, rejection);
      return false;
    }
  }

  start_callback(st, call, read_only);

  if (name_in(call.name, std::begin(kGuardedTools), std::end(kGuardedTools))) {
    py::dict sig_args;
    for (auto item : py::reinterpret_borrow<py::dict>(call.arguments)) {
      if (!py::reinterpret_borrow<py::object>(item.first).equal(py::str("operation_name")))
        sig_args[item.first] = item.second;
    }
    py::object sig = py::str(call.name) + py::str(":") + json_text(sig_args, true);
    auto& recent = st.recent_geom_signatures;
    const size_t from = recent.size() > kComparedSignatures ? recent.size() - kComparedSignatures : 0;
    for (size_t i = from; i < recent.size(); ++i) {
      if (recent[i].equal(sig)) {
        py::str blocked = duplicate_text(call.name);
        st.tool_trace.append(trace_record(call, blocked, true));
        end_callback(st, call, blocked, true);
        append_tool_message(st, call, blocked);
        return false;
      }
    }
    recent.push_back(sig);
    if (recent.size() > kMaxSignatures) recent.erase(recent.begin());
    progress.guarded = true;
    progress.signature_recorded = true;
  } else if (name_in(call.name, std::begin(kGuardResetTools), std::end(kGuardResetTools))) {
    st.recent_geom_signatures.clear();
  }
  return true;
}

void forget_signature(TurnState& st, const CallProgress& progress, const py::error_already_set& e) {
  if (!progress.signature_recorded || outcome_unknown(e) || st.recent_geom_signatures.empty()) return;
  st.recent_geom_signatures.pop_back();  // the call's own: nothing else ran since it was recorded
}

void finish_tool_call(TurnState& st, const NormalizedCall& call, py::object result_text, bool is_error) {
  st.tool_trace.append(trace_record(call, result_text, is_error));
  end_callback(st, call, result_text, is_error);
  append_tool_message(st, call, result_text);
}

}  // namespace orvela::thinkwire
