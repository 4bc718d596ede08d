// SPDX-License-Identifier: MIT
// The chat feed's items: chat cards (a title over a wrapped body, an accent stripe along the left edge)
// and the agent's step rows, packed into feed_inner below the ones before and never removed one by one.
// Every addition lays the feed out at once and jumps to its end, so the newest item is always in view;
// the wrap lengths follow the dock's width setting as it is at that moment.
#include <pybind11/pybind11.h>

#include <algorithm>

#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

// The dock width when the settings hold none, or one int() cannot take (the record keeps what it holds).
constexpr int64_t kDefaultDockWidth = 316;

// The step rows' own colours, no palette constants: a flatter, darker item than a card.
constexpr const char* kStepRowBg = "#282828";
constexpr const char* kStepRowBorder = "#424242";
constexpr const char* kStepPendingFg = "#b8cfd4";

// The wrap length of an item: the dock width less the item's margins, never below `floor` (the body of a
// card 52 and 260, a step row 56 and 250).
int64_t wrap_length(const py::object& self, int64_t margin, int64_t floor) {
  const int64_t width = setting_int(self.attr("settings"), "dock_width", kDefaultDockWidth);
  // The width saturates at 64 bits, so the subtraction cannot wrap below the floor.
  return std::max(floor, width < INT64_MIN + margin ? floor : width - margin);
}

}  // namespace

py::object app::_scroll_bottom(py::object self) {
  self.attr("feed_inner").attr("update_idletasks")();
  py::object canvas = self.attr("feed_canvas");
  canvas.attr("configure")("scrollregion"_a = canvas.attr("bbox")("all"));
  canvas.attr("yview_moveto")(1.0);
  return py::none();
}

py::object app::_add_chat_card(py::object self, py::object title, py::object body, py::object accent) {
  py::object tk = module_attr("tk");
  py::object card_bg = module_attr("K_CARD_BG");
  py::object card = tk.attr("Frame")(self.attr("feed_inner"), "bg"_a = card_bg, "highlightthickness"_a = 1,
                                     "highlightbackground"_a = module_attr("K_BORDER"));
  card.attr("pack")("fill"_a = "x", "padx"_a = 6, "pady"_a = 3);
  tk.attr("Frame")(card, "bg"_a = accent, "width"_a = 3).attr("pack")("side"_a = "left", "fill"_a = "y");
  py::object inner = tk.attr("Frame")(card, "bg"_a = card_bg);
  inner.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true, "padx"_a = 7, "pady"_a = 5);
  tk.attr("Label")(inner, "text"_a = title, "bg"_a = card_bg, "fg"_a = module_attr("K_MUTED"),
                   "font"_a = module_attr("FONT_SMALL"), "anchor"_a = "w")
      .attr("pack")("fill"_a = "x");
  py::object body_lbl = tk.attr("Label")(inner, "text"_a = body, "bg"_a = card_bg, "fg"_a = module_attr("K_TEXT"),
                                         "font"_a = module_attr("FONT_MAIN"), "justify"_a = "left", "anchor"_a = "w",
                                         "wraplength"_a = wrap_length(self, 52, 260));
  body_lbl.attr("pack")("fill"_a = "x", "pady"_a = py::make_tuple(2, 0));
  self.attr("_scroll_bottom")();
  return body_lbl;
}

py::object app::_add_step_row(py::object self, py::object step_idx, py::object summary) {
  py::object tk = module_attr("tk");
  py::object row = tk.attr("Frame")(self.attr("feed_inner"), "bg"_a = kStepRowBg, "highlightthickness"_a = 1,
                                    "highlightbackground"_a = kStepRowBorder);
  row.attr("pack")("fill"_a = "x", "padx"_a = 10, "pady"_a = 1);
  py::str pending = py::str("▸ [{}] {} ...").format(step_idx, summary);  // format() of each, as an f-string shows them
  py::object label = tk.attr("Label")(row, "text"_a = pending, "bg"_a = kStepRowBg, "fg"_a = kStepPendingFg,
                                      "font"_a = module_attr("FONT_SMALL"), "anchor"_a = "w", "justify"_a = "left",
                                      "wraplength"_a = wrap_length(self, 56, 250), "padx"_a = 6, "pady"_a = 3);
  label.attr("pack")("fill"_a = "x");
  self.attr("_scroll_bottom")();
  return label;
}

}  // namespace orvela::sidekeel
