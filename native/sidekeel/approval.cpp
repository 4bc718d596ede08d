// SPDX-License-Identifier: MIT
// Approval cards: in the mode "ask" the agent's worker asks before each step that may change the model,
// the card in the dock's approval slot takes the user's answer on the GUI thread, and a thread event hands
// it back to the waiting worker.
//
// The event alone cannot say which request an answer belongs to: "the event is not set" is also true
// before the first request and between a request's post and its card, so a card drawn late or a stale
// button press would settle the next request with an answer meant for another step. Each request
// therefore carries an id, and the request now waiting is `_approval_pending_id` (None when none waits).
//
// One request, with the function that makes each transition:
//   posted   -- _show_approval_card_sync (worker): new id; clears the event; _approval_pending_id = id;
//               posts _render(id)
//   shown    -- _render (GUI): draws the card only while its id is the pending one (a request answered
//               before its card ran gets no card)
//   settled  -- _resolve_approval (GUI): the pending request's decision is recorded under its id and
//               _approval_pending_id becomes None, both in one step under the GIL; the slot is emptied;
//               last the event is set (also when emptying the slot or the "turbo" save failed)
//   returned -- the worker, woken by the event, finds its id settled and returns that decision
// Invariants:
//   1. A request is settled at most once: only _resolve_approval settles, and only the pending id.
//   2. A card's buttons act only while their own request is the pending one; a stale press does nothing.
//   3. The worker returns only its own request's decision: a stray set of the event (an answer while no
//      request waits) wakes it, finds its id unsettled, and it clears the event and waits again.
//   4. _approval_result holds the last decision given to _resolve_approval, as before.
// Every step of a transition that reads and writes the ids runs under the GIL without calling Python
// code in between, so the worker and the GUI thread see each other's steps whole.
#include <pybind11/pybind11.h>

#include <atomic>
#include <optional>
#include <unordered_map>

#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"
#include "sidekeel/turn_post.h"
#include "tooling/py_attrs.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

constexpr const char* kCardBg = "#252b2e";  // the card's own background, no palette colour
constexpr int kWrap = 320;                  // fixed: the card does not follow the dock's width
constexpr Py_ssize_t kPreviewMax = 140;     // longer argument texts are cut to 137 characters and "..."

std::atomic<long long> next_request_id{0};

// Decisions of settled requests by request id, until the waiting worker takes its own. Used only with the
// GIL held. Never destroyed: a worker still waiting when the process ends must not have its objects
// released after the interpreter is gone.
std::unordered_map<long long, py::object>& settled_decisions() {
  static auto* decisions = new std::unordered_map<long long, py::object>();
  return *decisions;
}

// The id of the request now waiting, if any.
std::optional<long long> pending_request(py::handle self) {
  py::object id = pytool::attr_or(self, "_approval_pending_id", py::none());
  if (!PyLong_CheckExact(id.ptr())) return std::nullopt;
  return id.cast<long long>();
}

bool is_pending(py::handle self, long long id) {
  std::optional<long long> pending = pending_request(self);
  return pending && *pending == id;
}

// The decision settled for request `id`, taken out of the record; none while it is unsettled.
std::optional<py::object> take_decision(long long id) {
  auto& decisions = settled_decisions();
  auto it = decisions.find(id);
  if (it == decisions.end()) return std::nullopt;
  py::object decision = std::move(it->second);
  decisions.erase(it);
  return decision;
}

void destroy_children(py::handle widget) {
  for (py::handle child : widget.attr("winfo_children")()) child.attr("destroy")();
}

// The arguments as JSON with the letters as they are, cut to 140 characters.
py::object argument_preview(py::handle args) {
  py::str text = module_attr("json").attr("dumps")(args, "ensure_ascii"_a = false);
  if (py::len(text) <= static_cast<size_t>(kPreviewMax)) return text;
  py::object head = text[py::slice(0, kPreviewMax - 3, 1)];
  return py::str("{}...").format(head);
}

// A button's command: settles the request only while it is still the one waiting.
py::cpp_function press(py::object self, long long id, const char* decision, const char* name) {
  return py::cpp_function(
      [self, id, decision]() {
        if (!is_pending(self, id)) return py::object(py::none());
        return self.attr("_resolve_approval")(decision);
      },
      py::name(name));
}

// Builds the card of request `id` in the approval slot (GUI thread).
void render_card(py::object self, long long id, py::handle args, py::handle summary_ru) {
  if (!is_pending(self, id)) return;  // answered before its card could be shown: nobody waits for it
  py::object tk = module_attr("tk");
  py::object frame = tk.attr("Frame"), label = tk.attr("Label"), button = tk.attr("Button");
  py::object slot = self.attr("approval_slot");
  destroy_children(slot);

  py::object card = frame(slot, "bg"_a = kCardBg, "highlightthickness"_a = 1,
                          "highlightbackground"_a = module_attr("K_WARN"));
  card.attr("pack")("fill"_a = "x", "padx"_a = 6, "pady"_a = 4);
  label(card, "text"_a = "🛡 Разрешить действие в КОМПАС-3D?", "bg"_a = kCardBg, "fg"_a = module_attr("K_WARN"),
        "font"_a = module_attr("FONT_BOLD"), "anchor"_a = "w")
      .attr("pack")("fill"_a = "x", "padx"_a = 8, "pady"_a = py::make_tuple(5, 1));
  label(card, "text"_a = summary_ru, "bg"_a = kCardBg, "fg"_a = module_attr("K_TEXT"),
        "font"_a = module_attr("FONT_MAIN"), "anchor"_a = "w", "justify"_a = "left", "wraplength"_a = kWrap)
      .attr("pack")("fill"_a = "x", "padx"_a = 8);
  label(card, "text"_a = argument_preview(args), "bg"_a = kCardBg, "fg"_a = module_attr("K_MUTED"),
        "font"_a = module_attr("FONT_MONO"), "anchor"_a = "w", "wraplength"_a = kWrap)
      .attr("pack")("fill"_a = "x", "padx"_a = 8, "pady"_a = py::make_tuple(1, 4));

  py::object row = frame(card, "bg"_a = kCardBg);
  row.attr("pack")("fill"_a = "x", "padx"_a = 8, "pady"_a = py::make_tuple(0, 6));
  button(row, "text"_a = "✓ Разрешить", "bg"_a = module_attr("K_ACCENT_DARK"), "fg"_a = "#fff", "relief"_a = "flat",
         "font"_a = module_attr("FONT_BOLD"), "padx"_a = 8, "pady"_a = 2, "cursor"_a = "hand2",
         "command"_a = press(self, id, "approve", "_approve"))
      .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 4));
  button(row, "text"_a = "⚡ В Турбо", "bg"_a = module_attr("K_CARD_BG"), "fg"_a = module_attr("K_ACCENT"),
         "relief"_a = "flat", "font"_a = module_attr("FONT_SMALL"), "padx"_a = 8, "pady"_a = 3, "cursor"_a = "hand2",
         "command"_a = press(self, id, "turbo", "_turbo"))
      .attr("pack")("side"_a = "left", "padx"_a = 4);
  button(row, "text"_a = "✕ Отклонить", "bg"_a = "#4a2626", "fg"_a = "#f2b8b8", "relief"_a = "flat",
         "font"_a = module_attr("FONT_SMALL"), "padx"_a = 8, "pady"_a = 3, "cursor"_a = "hand2",
         "command"_a = press(self, id, "reject", "_reject"))
      .attr("pack")("side"_a = "right");
}

}  // namespace

py::object app::_show_approval_card_sync(py::object self, py::object tool_name, py::object args, py::object summary_ru) {
  (void)tool_name;  // the summary names the action; the card does not show the tool
  const long long id = ++next_request_id;
  py::object event = self.attr("_approval_event");
  event.attr("clear")();
  py::setattr(self, "_approval_pending_id", py::int_(id));
  try {
    post_to_gui(self, py::cpp_function([self, id, args, summary_ru]() { render_card(self, id, args, summary_ru); },
                                       py::name("_render")));
  } catch (...) {
    if (is_pending(self, id)) py::setattr(self, "_approval_pending_id", py::none());
    throw;
  }
  // Clear, then test, then wait: a set that comes between the test and the wait is not lost, and a set
  // for no request of ours (invariant 3) only costs one more round.
  while (true) {
    if (std::optional<py::object> decision = take_decision(id)) return *decision;
    event.attr("wait")();  // threading.Event.wait releases the GIL while it blocks
    if (std::optional<py::object> decision = take_decision(id)) return *decision;
    event.attr("clear")();
  }
}

py::object app::_resolve_approval(py::object self, py::object decision) {
  // One step under the GIL: the result, the settlement of the waiting request, the end of its waiting.
  py::setattr(self, "_approval_result", decision);
  if (std::optional<long long> pending = pending_request(self)) {
    settled_decisions()[*pending] = decision;
    py::setattr(self, "_approval_pending_id", py::none());
  }
  // The event is set whatever happens to the card or the settings: the request is settled, so nothing
  // else could wake its worker any more.
  try {
    destroy_children(self.attr("approval_slot"));
    if (is_text(decision, "turbo")) {
      py::object settings = self.attr("settings");
      settings["execution_mode"] = "turbo";
      module_attr("_save_settings")(settings);
      self.attr("update_header_badges")();
    }
  } catch (...) {
    self.attr("_approval_event").attr("set")();
    throw;
  }
  self.attr("_approval_event").attr("set")();
  return py::none();
}

}  // namespace orvela::sidekeel
