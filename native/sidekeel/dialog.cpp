// SPDX-License-Identifier: MIT
// The settings dialog (SettingsDialog, a tkinter Toplevel): the provider preset, the endpoint, the model,
// the API key, the step limit, the picture switch and the rail position. It keeps no copy of the settings:
// it reads the application's live record once while it is built and writes its seven entries back into
// that same record on "Сохранить", so several dialogs may be open at once and the last save wins. It takes
// no grab and does not wait: the rail, the dock and a running turn go on while it is open.
//
// Its fields and variables, kept as attributes, tie the dialog into a reference cycle with its widgets
// (field -> frame -> dialog). Left so, a closed dialog would be freed by whichever thread next runs a
// collection, the COM worker's after-job one included, and a tkinter Variable's finaliser there calls
// Tcl, which waits for the GUI thread; with the GUI thread waiting for that job, both wait for good.
// Closing the dialog therefore drops those attributes on the GUI thread, where the variables die at once,
// and the window manager's close button closes it the same way.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>

#include "sidekeel/panel.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

constexpr std::int64_t kMinSteps = 15, kMaxSteps = 250, kDefaultSteps = 80;

// The attributes init sets that hold toolkit objects (dropped when the dialog closes).
constexpr const char* kToolkitAttributes[] = {"prov_var", "url_ent", "model_ent", "key_ent",
                                              "steps_ent", "vis_var", "rail_pos_var"};

py::object tk_widget(const char* kind) { return module_attr("tk").attr(kind); }

// The look every entry field of the dialog shares.
py::dict entry_style() {
  py::dict style;
  style["bg"] = module_attr("K_INPUT_BG");
  style["fg"] = module_attr("K_TEXT");
  style["insertbackground"] = module_attr("K_TEXT");
  style["relief"] = "flat";
  style["highlightthickness"] = 1;
  style["highlightbackground"] = module_attr("K_BORDER");
  style["highlightcolor"] = module_attr("K_ACCENT");
  style["font"] = module_attr("FONT_MAIN");
  return style;
}

py::dict grid_pad() { return py::dict("padx"_a = 12, "pady"_a = 4); }

void row_label(py::handle body, int row, const char* text) {
  tk_widget("Label")(body, "text"_a = text, "fg"_a = module_attr("K_MUTED"), "bg"_a = module_attr("K_BODY_BG"),
                     "font"_a = module_attr("FONT_MAIN"))
      .attr("grid")("row"_a = row, "column"_a = 0, "sticky"_a = "w", **grid_pad());
}

// An entry field showing `value` as text; `extra` adds options of its own (width, show). A null in the
// settings file shows as the empty field: written as "None" it would be saved back as that text, a key
// or an address nobody typed.
py::object entry_field(py::handle body, py::handle value, py::dict extra) {
  py::dict options = entry_style();
  for (auto item : extra) options[item.first] = item.second;
  py::object entry = tk_widget("Entry")(body, **options);
  if (!value.is_none()) entry.attr("insert")(0, py::str(value));
  return entry;
}

void replace_text(py::handle entry, py::handle text) {
  entry.attr("delete")(0, "end");
  entry.attr("insert")(0, text);
}

// The step limit typed in the field: a whole number (Python's int() of the stripped text: an optional
// sign and decimal digits, underscores between digits and digits of other scripts as int() takes them)
// limited to 15..250; any other text gives 80, silently.
std::int64_t step_limit(py::handle text) {
  std::int64_t steps = kDefaultSteps;
  pytool::best_effort([&] { steps = std::clamp(pytool::py_int_saturating(text), kMinSteps, kMaxSteps); });
  return steps;
}

}  // namespace

py::object dialog::init(py::object self, py::object master) {
  // 1-2. The window, a child of the dock, above other windows and of its content's natural size.
  py::object base = py::module_::import("builtins").attr("super")(module_attr("SettingsDialog"), self);
  base.attr("__init__")(master.attr("dock_win"));
  py::setattr(self, "app", master);
  self.attr("title")("Настройки ZU-Dizozivorа (MCP)");
  self.attr("configure")("bg"_a = module_attr("K_BODY_BG"));
  self.attr("resizable")(false, false);
  self.attr("attributes")("-topmost", true);
  self.attr("protocol")("WM_DELETE_WINDOW", self.attr("destroy"));

  // 3. The values shown come from the live record, each with its default when missing.
  py::object record = master.attr("settings");
  auto stored = [&](const char* key, py::object dflt) { return record.attr("get")(key, dflt); };

  // 4. Header bar and the accent line under it.
  py::object hdr = tk_widget("Frame")(self, "bg"_a = module_attr("K_HEADER_BG"), "height"_a = 28);
  hdr.attr("pack")("fill"_a = "x");
  tk_widget("Label")(hdr, "text"_a = "⚙ Параметры подключения ИИ и агента", "fg"_a = module_attr("K_TEXT"),
                     "bg"_a = module_attr("K_HEADER_BG"), "font"_a = module_attr("FONT_BOLD"))
      .attr("pack")("side"_a = "left", "padx"_a = 10, "pady"_a = 4);
  tk_widget("Frame")(self, "bg"_a = module_attr("K_ACCENT"), "height"_a = 2).attr("pack")("fill"_a = "x");

  // 5. The body's rows.
  py::object body = tk_widget("Frame")(self, "bg"_a = module_attr("K_BODY_BG"));
  body.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 10, "pady"_a = 8);
  body.attr("columnconfigure")(1, "weight"_a = 1);

  row_label(body, 0, "Провайдер:");
  py::list keys(module_attr("PROVIDER_PRESETS").attr("keys")());
  py::setattr(self, "prov_keys", keys);
  py::object prov_var = tk_widget("StringVar")(self, "value"_a = stored("provider", py::str("openrouter")));
  py::setattr(self, "prov_var", prov_var);
  py::object menu = tk_widget("OptionMenu")(body, prov_var, *keys, "command"_a = self.attr("_on_preset"));
  menu.attr("config")("bg"_a = module_attr("K_CARD_BG"), "fg"_a = module_attr("K_TEXT"),
                      "activebackground"_a = module_attr("K_ACCENT_DARK"), "activeforeground"_a = "#fff",
                      "highlightthickness"_a = 1, "highlightbackground"_a = module_attr("K_BORDER"),
                      "relief"_a = "flat", "font"_a = module_attr("FONT_MAIN"));
  menu["menu"].attr("config")("bg"_a = module_attr("K_CARD_BG"), "fg"_a = module_attr("K_TEXT"));
  menu.attr("grid")("row"_a = 0, "column"_a = 1, "columnspan"_a = 2, "sticky"_a = "ew", **grid_pad());

  row_label(body, 1, "Base URL:");
  py::object url_ent = entry_field(body, stored("base_url", py::str("")), py::dict("width"_a = 36));
  url_ent.attr("grid")("row"_a = 1, "column"_a = 1, "columnspan"_a = 2, "sticky"_a = "ew", **grid_pad());
  py::setattr(self, "url_ent", url_ent);

  row_label(body, 2, "Модель:");
  py::object model_ent = entry_field(body, stored("model", py::str("")), py::dict());
  model_ent.attr("grid")("row"_a = 2, "column"_a = 1, "columnspan"_a = 2, "sticky"_a = "ew", **grid_pad());
  py::setattr(self, "model_ent", model_ent);

  tk_widget("Label")(body, "text"_a = "Для чертежей: google/gemini-3.8-flash, anthropic/claude-sonnet-4.6, openai/gpt-4.1",
                     "fg"_a = "#8c96a4", "bg"_a = module_attr("K_BODY_BG"), "font"_a = module_attr("FONT_SMALL"))
      .attr("grid")("row"_a = 3, "column"_a = 1, "columnspan"_a = 2, "sticky"_a = "w", "padx"_a = 12,
                    "pady"_a = py::make_tuple(0, 2));

  row_label(body, 4, "API-ключ:");
  py::object key_ent = entry_field(body, stored("api_key", py::str("")), py::dict("show"_a = "•"));
  key_ent.attr("grid")("row"_a = 4, "column"_a = 1, "sticky"_a = "ew", "padx"_a = py::make_tuple(12, 4),
                       "pady"_a = 4);
  py::setattr(self, "key_ent", key_ent);
  tk_widget("Button")(body, "text"_a = "Вставить", "command"_a = self.attr("_paste_key"),
                      "bg"_a = module_attr("K_CARD_BG"), "fg"_a = module_attr("K_TEXT"),
                      "activebackground"_a = module_attr("K_ACCENT_DARK"), "activeforeground"_a = "#fff",
                      "relief"_a = "flat", "bd"_a = 0, "padx"_a = 8, "font"_a = module_attr("FONT_SMALL"))
      .attr("grid")("row"_a = 4, "column"_a = 2, "padx"_a = py::make_tuple(0, 12), "pady"_a = 4);

  row_label(body, 5, "Лимит шагов:");
  py::object steps_ent = entry_field(body, stored("max_steps", py::int_(kDefaultSteps)), py::dict("width"_a = 10));
  steps_ent.attr("grid")("row"_a = 5, "column"_a = 1, "sticky"_a = "w", **grid_pad());
  py::setattr(self, "steps_ent", steps_ent);

  py::object vis_var = tk_widget("BooleanVar")(
      self, "value"_a = py::bool_(py::bool_(stored("vision_enabled", py::bool_(true)))));
  py::setattr(self, "vis_var", vis_var);
  tk_widget("Checkbutton")(body, "text"_a = "Передавать изображения и 4-видовой рендер (Vision)",
                           "variable"_a = vis_var, "fg"_a = module_attr("K_TEXT"), "bg"_a = module_attr("K_BODY_BG"),
                           "selectcolor"_a = module_attr("K_INPUT_BG"), "activebackground"_a = module_attr("K_BODY_BG"),
                           "activeforeground"_a = module_attr("K_TEXT"), "font"_a = module_attr("FONT_MAIN"))
      .attr("grid")("row"_a = 6, "column"_a = 0, "columnspan"_a = 3, "sticky"_a = "w", "padx"_a = 10, "pady"_a = 4);

  row_label(body, 7, "Позиция кнопки:");
  py::object rail_pos_var = tk_widget("StringVar")(self, "value"_a = stored("rail_preset", py::str("left_rail")));
  py::setattr(self, "rail_pos_var", rail_pos_var);
  py::object pos_frame = tk_widget("Frame")(body, "bg"_a = module_attr("K_BODY_BG"));
  pos_frame.attr("grid")("row"_a = 7, "column"_a = 1, "columnspan"_a = 2, "sticky"_a = "w", "padx"_a = 10);
  for (auto [text, value] : {std::pair{"Слева под вкладками (Фото 1)", "left_rail"},
                             std::pair{"Снизу рядом с fx (Фото 2)", "bottom_rail"}}) {
    tk_widget("Radiobutton")(pos_frame, "text"_a = text, "variable"_a = rail_pos_var, "value"_a = value,
                             "fg"_a = module_attr("K_TEXT"), "bg"_a = module_attr("K_BODY_BG"),
                             "selectcolor"_a = module_attr("K_INPUT_BG"), "activebackground"_a = module_attr("K_BODY_BG"),
                             "font"_a = module_attr("FONT_SMALL"))
        .attr("pack")("anchor"_a = "w");
  }

  // 6. The button bar: "Сохранить" at the right edge, "Отмена" left of it.
  py::object btns = tk_widget("Frame")(self, "bg"_a = module_attr("K_HEADER_BG"));
  btns.attr("pack")("fill"_a = "x", "pady"_a = py::make_tuple(6, 0));
  tk_widget("Button")(btns, "text"_a = "Сохранить", "command"_a = self.attr("_save"),
                      "bg"_a = module_attr("K_ACCENT_DARK"), "fg"_a = "#ffffff", "activebackground"_a = module_attr("K_ACCENT"),
                      "relief"_a = "flat", "font"_a = module_attr("FONT_BOLD"), "padx"_a = 14, "pady"_a = 4)
      .attr("pack")("side"_a = "right", "padx"_a = 10, "pady"_a = 6);
  tk_widget("Button")(btns, "text"_a = "Отмена", "command"_a = self.attr("destroy"), "bg"_a = module_attr("K_CARD_BG"),
                      "fg"_a = module_attr("K_TEXT"), "relief"_a = "flat", "font"_a = module_attr("FONT_MAIN"),
                      "padx"_a = 10, "pady"_a = 4)
      .attr("pack")("side"_a = "right", "pady"_a = 6);

  // 7. 20 pixels right of and 40 below the dock's top-left corner; the size stays the content's.
  self.attr("update_idletasks")();
  py::object dock = master.attr("dock_win");
  py::object x = dock.attr("winfo_rootx")() + py::int_(20);
  py::object y = dock.attr("winfo_rooty")() + py::int_(40);
  self.attr("geometry")(py::str("+{}+{}").format(x, y));
  return py::none();
}

py::object dialog::_on_preset(py::object self, py::object key) {
  py::object preset = module_attr("PROVIDER_PRESETS").attr("get")(key);
  if (!py::bool_(preset)) return py::none();
  replace_text(self.attr("url_ent"), preset["base_url"]);
  replace_text(self.attr("model_ent"), preset["default_model"]);
  self.attr("vis_var").attr("set")(py::bool_(preset["supports_vision"]));
  return py::none();
}

py::object dialog::_paste_key(py::object self) {
  py::object text = py::str("");
  pytool::best_effort([&] { text = py::str(self.attr("clipboard_get")()).attr("strip")(); });
  if (py::len(text) > 0) replace_text(self.attr("key_ent"), text);
  return py::none();
}

py::object dialog::_save(py::object self) {
  py::object app = self.attr("app");
  py::object steps = self.attr("steps_ent").attr("get")().attr("strip")();
  const std::int64_t max_steps = step_limit(steps);

  // In place and in this order: keys the record has keep their place, the others are left alone.
  py::object record = app.attr("settings");
  auto stripped = [&](const char* entry) { return self.attr(entry).attr("get")().attr("strip")(); };
  record["provider"] = self.attr("prov_var").attr("get")();
  record["base_url"] = stripped("url_ent");
  record["model"] = stripped("model_ent");
  record["api_key"] = stripped("key_ent");
  record["max_steps"] = py::int_(max_steps);
  record["vision_enabled"] = py::bool_(self.attr("vis_var").attr("get")());
  record["rail_preset"] = self.attr("rail_pos_var").attr("get")();

  module_attr("_save_settings")(record);
  show_settings_notices(app, self);
  app.attr("update_header_badges")();
  app.attr("_draw_rail_icon")();
  app.attr("_position_windows")();
  self.attr("destroy")();
  return py::none();
}

py::object dialog::destroy(py::object self) {
  py::object base = py::module_::import("builtins").attr("super")(module_attr("SettingsDialog"), self);
  base.attr("destroy")();
  py::dict own = self.attr("__dict__");
  for (const char* name : kToolkitAttributes)
    own.attr("pop")(name, py::none());
  return py::none();
}

}  // namespace orvela::sidekeel
