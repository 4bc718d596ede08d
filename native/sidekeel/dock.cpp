// SPDX-License-Identifier: MIT
// The dock's layout: the whole widget tree of the chat dock, built once into dock_win, with every control
// bound to the method that serves it. The toolkit's packer gives each sibling its room in packing order, so
// the order below is the layout; the widgets other areas change later are kept as attributes of the
// application object, set in the order they are made.
//
// Small docks: the packer serves a later sibling only with what the earlier ones leave, and four widgets
// packed early ask for more than a narrow or short dock has: the prompt (the Text default of 80
// characters), the document badge (a whole document name), the feed canvas (the Canvas default size) and
// the model badge (up to 24 characters, before the three glyph buttons). Each is given a request of one
// unit and left to fill and expand into what the later ones leave: at ordinary sizes nothing moves, and
// in a narrow or short dock the glyph buttons, the mode button, the send button and the bottom area keep
// their room while the expanding widget is cut.
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"
#include "tooling/pytool.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

// The welcome card's body, one line of the dock's introduction each.
constexpr const char* kWelcomeText =
    "Встроенная вкладка ИИ (как «Дерево» — кликните по вкладкам «Дерево / Параметры / fx», чтобы "
    "переключиться обратно).\n"
    "• Редактирую открытую у вас деталь/сборку на месте;\n"
    "• Строю по чертежам, шестерни ГОСТ, пружины, Loft, 3D-резьбу и трубы;\n"
    "• Переключатель «⚡ Турбо / 🛡 Разрешать» — вверху панели.";

// The header bar and every label on it share this colour, which is no palette constant.
constexpr const char* kHeaderBarBg = "#1f1f1f";

// One wheel notch as Windows reports it; X11 reports notches as presses of buttons 4 (away from the user)
// and 5 (towards the user) instead of wheel events.
constexpr int kWheelNotch = 120;

// A handler that gives an X11 wheel-button event the delta of one Windows notch and passes it on to the
// wheel handler, so both kinds of wheel scroll the feed alike.
py::cpp_function wheel_button_handler(py::object wheel, int delta) {
  return py::cpp_function([wheel, delta](py::object event) {
    event.attr("delta") = delta;
    return wheel(event);
  });
}

}  // namespace

py::object app::_build_dock_panel(py::object self) {
  py::object tk = module_attr("tk");
  py::object Frame = tk.attr("Frame");
  py::object Label = tk.attr("Label");
  py::object body_bg = module_attr("K_BODY_BG");
  py::object header_bg = module_attr("K_HEADER_BG");
  py::object toolbar_bg = module_attr("K_TOOLBAR_BG");
  py::object text_fg = module_attr("K_TEXT");
  py::object muted = module_attr("K_MUTED");
  py::object accent = module_attr("K_ACCENT");
  py::object font_small = module_attr("FONT_SMALL");

  // 1-3: the outer frame, the splitter strip along the right edge, the body beside it.
  py::object outer = Frame(self.attr("dock_win"), "bg"_a = "#1c1c1c");
  outer.attr("pack")("fill"_a = "both", "expand"_a = true);
  py::object splitter = Frame(outer, "bg"_a = "#222222", "width"_a = 4, "cursor"_a = "sb_h_double_arrow");
  splitter.attr("pack")("side"_a = "right", "fill"_a = "y");
  splitter.attr("bind")("<ButtonPress-1>", self.attr("_start_splitter_resize"));
  splitter.attr("bind")("<B1-Motion>", self.attr("_do_splitter_resize"));
  splitter.attr("bind")("<ButtonRelease-1>", self.attr("_end_splitter_resize"));
  py::object body = Frame(outer, "bg"_a = body_bg);
  body.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);

  // 4-9: the header bar, held at 24 pixels whatever its labels ask for.
  py::object header = Frame(body, "bg"_a = kHeaderBarBg, "height"_a = 24);
  header.attr("pack")("fill"_a = "x");
  header.attr("pack_propagate")(false);
  py::object hdr_title = Label(header, "text"_a = "ZU-Dizozivor", "bg"_a = kHeaderBarBg, "fg"_a = text_fg,
                               "font"_a = module_attr("FONT_MAIN"));
  hdr_title.attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(8, 4));
  self.attr("hdr_title") = hdr_title;
  py::object model_short_lbl = Label(header, "text"_a = "", "bg"_a = kHeaderBarBg, "fg"_a = muted,
                                     "font"_a = font_small, "anchor"_a = "w", "width"_a = 1);
  model_short_lbl.attr("pack")("side"_a = "left", "padx"_a = 2, "fill"_a = "x", "expand"_a = true);
  self.attr("model_short_lbl") = model_short_lbl;
  // Packed right in this order, so on screen they read "—", "↺", "⚙" from left to right. Each handler
  // holds its own label and its own command, taken as the handler is made.
  const std::pair<const char*, const char*> glyphs[] = {
      {"⚙", "_open_settings"}, {"↺", "_reset_chat"}, {"—", "close_chat"}};
  for (const auto& [glyph, method] : glyphs) {
    py::object cmd = self.attr(method);
    py::object btn = Label(header, "text"_a = glyph, "bg"_a = kHeaderBarBg, "fg"_a = muted,
                           "font"_a = py::make_tuple("Segoe UI", 10), "padx"_a = 5, "cursor"_a = "hand2");
    btn.attr("pack")("side"_a = "right");
    btn.attr("bind")("<Enter>", py::cpp_function([btn](py::object) {
      btn.attr("configure")("fg"_a = "#ffffff", "bg"_a = module_attr("K_RAIL_HOVER"));
    }));
    btn.attr("bind")("<Leave>", py::cpp_function([btn](py::object) {
      btn.attr("configure")("fg"_a = module_attr("K_MUTED"), "bg"_a = kHeaderBarBg);
    }));
    btn.attr("bind")("<ButtonRelease-1>", py::cpp_function([cmd](py::object) { return cmd(); }));
  }

  // 10-12: the toolbar, held at 28 pixels: the document badge and the execution-mode button.
  py::object toolbar = Frame(body, "bg"_a = toolbar_bg, "height"_a = 28);
  toolbar.attr("pack")("fill"_a = "x");
  toolbar.attr("pack_propagate")(false);
  py::object active_doc_lbl =
      Label(toolbar, "text"_a = "📄 Нет открытого файла", "bg"_a = toolbar_bg, "fg"_a = text_fg,
            "font"_a = font_small, "anchor"_a = "w", "cursor"_a = "hand2", "width"_a = 1);
  active_doc_lbl.attr("pack")("side"_a = "left", "padx"_a = 6, "fill"_a = "x", "expand"_a = true);
  active_doc_lbl.attr("bind")("<ButtonRelease-1>",
                              py::cpp_function([self](py::object) { return self.attr("_refresh_active_doc_once")(); }));
  self.attr("active_doc_lbl") = active_doc_lbl;
  py::object mode_btn = Label(toolbar, "text"_a = "⚡ Турбо", "bg"_a = module_attr("K_CARD_BG"), "fg"_a = accent,
                              "font"_a = font_small, "padx"_a = 7, "pady"_a = 2, "cursor"_a = "hand2",
                              "highlightthickness"_a = 1, "highlightbackground"_a = accent);
  mode_btn.attr("pack")("side"_a = "right", "padx"_a = 6, "pady"_a = 3);
  mode_btn.attr("bind")("<ButtonRelease-1>",
                        py::cpp_function([self](py::object) { return self.attr("_toggle_execution_mode")(); }));
  self.attr("mode_btn") = mode_btn;

  // 13-17: the accent line and the feed: a canvas that shows the inner frame through its one window item.
  Frame(body, "bg"_a = accent, "height"_a = 2).attr("pack")("fill"_a = "x");
  py::object feed_frame = Frame(body, "bg"_a = body_bg);
  feed_frame.attr("pack")("fill"_a = "both", "expand"_a = true);
  py::object feed_canvas = tk.attr("Canvas")(feed_frame, "bg"_a = body_bg, "highlightthickness"_a = 0, "bd"_a = 0,
                                             "width"_a = 1, "height"_a = 1);
  self.attr("feed_canvas") = feed_canvas;
  py::object scrollbar =
      tk.attr("Scrollbar")(feed_frame, "orient"_a = "vertical", "command"_a = feed_canvas.attr("yview"),
                           "bg"_a = header_bg, "troughcolor"_a = body_bg, "width"_a = 10);
  self.attr("scrollbar") = scrollbar;
  py::object feed_inner = Frame(feed_canvas, "bg"_a = body_bg);
  self.attr("feed_inner") = feed_inner;
  self.attr("_feed_win_id") =
      feed_canvas.attr("create_window")(0, 0, "window"_a = feed_inner, "anchor"_a = "nw");
  feed_canvas.attr("configure")("yscrollcommand"_a = scrollbar.attr("set"));
  scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
  feed_canvas.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
  feed_inner.attr("bind")("<Configure>", py::cpp_function([self](py::object) {
    py::object canvas = self.attr("feed_canvas");
    canvas.attr("configure")("scrollregion"_a = canvas.attr("bbox")("all"));
  }));
  feed_canvas.attr("bind")("<Configure>", py::cpp_function([self](py::object event) {
    self.attr("feed_canvas").attr("itemconfigure")(self.attr("_feed_win_id"), "width"_a = event.attr("width"));
  }));
  py::object wheel = self.attr("_on_mousewheel");
  feed_canvas.attr("bind_all")("<MouseWheel>", wheel);
  feed_canvas.attr("bind_all")("<Button-4>", wheel_button_handler(wheel, kWheelNotch));
  feed_canvas.attr("bind_all")("<Button-5>", wheel_button_handler(wheel, -kWheelNotch));

  // 18: the approval slot, empty until a card is shown.
  py::object approval_slot = Frame(body, "bg"_a = body_bg);
  approval_slot.attr("pack")("fill"_a = "x");
  self.attr("approval_slot") = approval_slot;

  // 19-25: the bottom area: its border line and the action row of flat buttons. The row keeps
  // propagation on, so it is as tall as its buttons.
  py::object bottom = Frame(body, "bg"_a = header_bg);
  bottom.attr("pack")("fill"_a = "x", "side"_a = "bottom");
  Frame(bottom, "bg"_a = module_attr("K_BORDER"), "height"_a = 1).attr("pack")("fill"_a = "x");
  py::object action_row = Frame(bottom, "bg"_a = toolbar_bg, "height"_a = 26);
  action_row.attr("pack")("fill"_a = "x");
  py::object make_flat = self.attr("_make_flat_tool_btn");
  make_flat(action_row, "📎 Чертёж", self.attr("pick_drawing_file"))
      .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(4, 2), "pady"_a = 2);
  make_flat(action_row, "📐 Из 2D окна", self.attr("build_from_active_kompas_drawing"))
      .attr("pack")("side"_a = "left", "padx"_a = 2, "pady"_a = 2);
  make_flat(action_row, "💾 Датасет", self.attr("save_to_dataset"))
      .attr("pack")("side"_a = "left", "padx"_a = 2, "pady"_a = 2);
  self.attr("stop_or_cont_btn") = make_flat(action_row, "⏹ Стоп", self.attr("_on_stop_or_continue"));
  self.attr("stop_or_cont_btn_mode") = "none";

  // 26-30: the attachment label (shown by the drawing inputs, just above the input row), the prompt and
  // the send button.
  self.attr("attach_lbl") = Label(bottom, "text"_a = "", "bg"_a = header_bg, "fg"_a = accent,
                                  "font"_a = font_small, "anchor"_a = "w");
  py::object input_row = Frame(bottom, "bg"_a = header_bg);
  input_row.attr("pack")("fill"_a = "x", "padx"_a = 6, "pady"_a = 6);
  py::object prompt_text = tk.attr("Text")(
      input_row, "height"_a = 3, "bg"_a = module_attr("K_INPUT_BG"), "fg"_a = text_fg, "insertbackground"_a = text_fg,
      "relief"_a = "flat", "wrap"_a = "word", "font"_a = module_attr("FONT_MAIN"), "highlightthickness"_a = 1,
      "highlightbackground"_a = module_attr("K_BORDER"), "highlightcolor"_a = accent, "padx"_a = 6, "pady"_a = 4,
      "width"_a = 1);
  prompt_text.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true);
  prompt_text.attr("bind")("<Return>", self.attr("_on_enter"));
  self.attr("prompt_text") = prompt_text;
  py::object send_frame = Frame(input_row, "bg"_a = header_bg);
  send_frame.attr("pack")("side"_a = "right", "fill"_a = "y", "padx"_a = py::make_tuple(5, 0));
  py::object send_btn = tk.attr("Button")(
      send_frame, "text"_a = "▶", "width"_a = 3, "bg"_a = module_attr("K_ACCENT_DARK"), "fg"_a = "#ffffff",
      "activebackground"_a = accent, "activeforeground"_a = "#ffffff", "relief"_a = "flat", "bd"_a = 0,
      "font"_a = module_attr("FONT_BOLD"), "cursor"_a = "hand2", "command"_a = self.attr("send_prompt"));
  send_btn.attr("pack")("fill"_a = "both", "expand"_a = true);
  self.attr("send_btn") = send_btn;

  self.attr("update_header_badges")();
  self.attr("_add_chat_card")("ZU-Dizozivor КОМПАС-3D", kWelcomeText, "accent"_a = module_attr("K_ACCENT"));
  return py::none();
}

py::object app::_make_flat_tool_btn(py::object self, py::object parent, py::object text, py::object cmd) {
  (void)self;
  py::object btn = module_attr("tk").attr("Label")(parent, "text"_a = text, "bg"_a = module_attr("K_CARD_BG"),
                                                   "fg"_a = module_attr("K_TEXT"), "font"_a = module_attr("FONT_SMALL"),
                                                   "padx"_a = 6, "pady"_a = 2, "cursor"_a = "hand2");
  btn.attr("bind")("<Enter>", py::cpp_function([btn](py::object) {
    btn.attr("configure")("bg"_a = module_attr("K_ACCENT_DARK"), "fg"_a = "#ffffff");
  }));
  btn.attr("bind")("<Leave>", py::cpp_function([btn](py::object) {
    btn.attr("configure")("bg"_a = module_attr("K_CARD_BG"), "fg"_a = module_attr("K_TEXT"));
  }));
  btn.attr("bind")("<ButtonRelease-1>", py::cpp_function([cmd](py::object) { return cmd(); }));
  return btn;
}

py::object app::_on_mousewheel(py::object self, py::object event) {
  if (!pytool::py_truth(self.attr("chat_open"))) return py::none();
  // -delta / 120 as a real number, truncated toward zero: a part of a notch scrolls nothing and is not
  // carried over to the next event.
  py::int_ step(-(py::object(event.attr("delta")) / py::int_(kWheelNotch)));
  self.attr("feed_canvas").attr("yview_scroll")(step, "units");
  return py::none();
}

}  // namespace orvela::sidekeel
