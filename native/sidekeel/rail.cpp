// SPDX-License-Identifier: MIT
// The rail: the panel's 30 x 32 button on the host's tab strip, a canvas filling the borderless root
// window. Its icon (a cube outline with a plus-shaped sparkle) is redrawn whole on every state change, so
// the drawing depends only on the chat's state, the hover flag and the preset, never on what was drawn
// before. A left release toggles the chat; the right button opens the menu, or drags the rail when the
// pointer moves more than 4 pixels from the press, which stores the place as the "custom" preset, in
// offsets from the workspace's top-left corner so the rail follows the host window afterwards.
//
// Right-button gesture (`_rail_drag_start`, `_rail_dragged`):
//   idle      (None, -)        --press-->                       pressed  (point, false)
//   pressed                    --motion beyond 4 px, placed-->  dragging (point, true)   rail moved
//   pressed                    --release-->                     idle                     menu shown
//   dragging                   --release-->                     idle                     settings saved
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"
#include "tooling/py_numbers.h"
#include "tooling/pytool.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

constexpr std::int64_t kDragSlop = 4;                   // pixels the pointer may move before a drag starts
constexpr std::int64_t kRailCentreX = 15, kRailCentreY = 16;  // the pointer holds the rail by its centre

// The icon's variant: the canvas height, the accent bar and the offset of every point of the drawing.
struct Variant {
  int height;
  int bar[4];
  int ox, oy;
};
constexpr Variant kSide{32, {0, 0, 2, 32}, 1, 2};
constexpr Variant kBottom{28, {0, 26, 30, 28}, 1, 0};

// An event handler of the canvas: ignores its event and calls the method with fixed arguments.
template <class F>
py::cpp_function handler(F&& f) {
  return py::cpp_function([f = std::forward<F>(f)](py::object /*event*/) { return f(); });
}

py::list shifted(std::initializer_list<int> xy, const Variant& v) {
  py::list out;
  int i = 0;
  for (int c : xy) out.append(c + (i++ % 2 == 0 ? v.ox : v.oy));
  return out;
}

}  // namespace

py::object app::_build_rail_button(py::object self) {
  py::object tk = module_attr("tk");
  py::object root = self.attr("root");
  py::object canvas = tk.attr("Canvas")(root, "width"_a = 30, "height"_a = 32, "bg"_a = module_attr("K_RAIL_BG"),
                                        "highlightthickness"_a = 0, "bd"_a = 0, "cursor"_a = "hand2");
  canvas.attr("pack")("fill"_a = "both", "expand"_a = true);
  py::setattr(self, "rail_canvas", canvas);
  self.attr("_draw_rail_icon")("hover"_a = false);
  canvas.attr("bind")("<Enter>", handler([self] { return self.attr("_draw_rail_icon")("hover"_a = true); }));
  canvas.attr("bind")("<Leave>", handler([self] { return self.attr("_draw_rail_icon")("hover"_a = false); }));
  canvas.attr("bind")("<ButtonRelease-1>", handler([self] { return self.attr("toggle_chat")(); }));
  py::setattr(self, "_rail_drag_start", py::none());
  py::setattr(self, "_rail_dragged", py::bool_(false));
  canvas.attr("bind")("<ButtonPress-3>", self.attr("_on_rail_rpress"));
  canvas.attr("bind")("<B3-Motion>", self.attr("_on_rail_rmotion"));
  canvas.attr("bind")("<ButtonRelease-3>", self.attr("_on_rail_rrelease"));

  py::object menu = tk.attr("Menu")(root, "tearoff"_a = 0, "bg"_a = module_attr("K_HEADER_BG"),
                                    "fg"_a = module_attr("K_TEXT"), "activebackground"_a = module_attr("K_ACCENT_DARK"),
                                    "activeforeground"_a = "#fff");
  py::setattr(self, "rail_menu", menu);
  menu.attr("add_command")("label"_a = "Открыть / скрыть ИИ-чат", "command"_a = self.attr("toggle_chat"));
  menu.attr("add_separator")();
  menu.attr("add_command")("label"_a = "Закрепить слева под вкладками (Фото 1)",
                           "command"_a = py::cpp_function([self] { return self.attr("_set_rail_preset")("left_rail"); }));
  menu.attr("add_command")("label"_a = "Закрепить снизу рядом с fx (Фото 2)",
                           "command"_a = py::cpp_function([self] { return self.attr("_set_rail_preset")("bottom_rail"); }));
  menu.attr("add_separator")();
  menu.attr("add_command")("label"_a = "Настройки ИИ (⚙)...", "command"_a = self.attr("_open_settings"));
  menu.attr("add_command")("label"_a = "Закрыть ИИ-помощник", "command"_a = root.attr("destroy"));
  return py::none();
}

py::object app::_draw_rail_icon(py::object self, py::object hover) {
  py::object canvas = self.attr("rail_canvas");
  canvas.attr("delete")("all");
  const bool open = pytool::py_truth(self.attr("chat_open"));
  const bool over = pytool::py_truth(hover);
  const char* bg = open ? "K_BODY_BG" : over ? "K_RAIL_HOVER" : "K_RAIL_BG";
  canvas.attr("configure")("bg"_a = module_attr(bg));
  const Variant& v = is_text(self.attr("settings").attr("get")("rail_preset"), "bottom_rail") ? kBottom : kSide;
  const bool lit = open || over;
  py::object accent = module_attr("K_ACCENT");
  if (lit)
    canvas.attr("create_rectangle")(v.bar[0], v.bar[1], v.bar[2], v.bar[3], "fill"_a = accent, "outline"_a = "");
  py::object cube = py::str(lit ? "#ffffff" : "#cccccc");
  py::object sparkle = lit ? accent : py::str("#dcdcdc");
  canvas.attr("create_polygon")(shifted({14, 5, 22, 9, 22, 18, 14, 22, 6, 18, 6, 9}, v), "outline"_a = cube,
                                "fill"_a = "", "width"_a = 1);
  canvas.attr("create_line")(shifted({6, 9, 14, 13, 22, 9}, v), "fill"_a = cube, "width"_a = 1);
  canvas.attr("create_line")(shifted({14, 13, 14, 22}, v), "fill"_a = cube, "width"_a = 1);
  canvas.attr("create_line")(shifted({22, 3, 22, 7}, v), "fill"_a = sparkle, "width"_a = 1);
  canvas.attr("create_line")(shifted({20, 5, 24, 5}, v), "fill"_a = sparkle, "width"_a = 1);
  return py::none();
}

py::object app::_set_rail_preset(py::object self, py::object preset) {
  py::object settings = self.attr("settings");
  settings["rail_preset"] = preset;
  module_attr("_save_settings")(settings);
  self.attr("_draw_rail_icon")();
  self.attr("_position_windows")();
  return py::none();
}

py::object app::_on_rail_rpress(py::object self, py::object event) {
  py::setattr(self, "_rail_drag_start", py::make_tuple(event.attr("x_root"), event.attr("y_root")));
  py::setattr(self, "_rail_dragged", py::bool_(false));
  return py::none();
}

py::object app::_on_rail_rmotion(py::object self, py::object event) {
  py::object start = self.attr("_rail_drag_start");
  py::object krect = self.attr("_last_krect");
  if (start.is_none() || krect.is_none()) return py::none();
  py::sequence from = start.cast<py::sequence>();
  const std::int64_t x = pytool::py_int_saturating(event.attr("x_root"));
  const std::int64_t y = pytool::py_int_saturating(event.attr("y_root"));
  const Wide dx = static_cast<Wide>(x) - pytool::py_int_saturating(from[0]);
  const Wide dy = static_cast<Wide>(y) - pytool::py_int_saturating(from[1]);
  if (!(dx > kDragSlop || dx < -kDragSlop || dy > kDragSlop || dy < -kDragSlop)) return py::none();
  py::setattr(self, "_rail_dragged", py::bool_(true));
  py::sequence r = krect.cast<py::sequence>();
  const std::int64_t L = pytool::py_int_saturating(r[0]), T = pytool::py_int_saturating(r[1]);
  const Wide nx = std::max<Wide>(0, static_cast<Wide>(x) - L - kRailCentreX);
  const Wide ny = std::max<Wide>(0, static_cast<Wide>(y) - T - kRailCentreY);
  py::object settings = self.attr("settings");
  settings["rail_preset"] = "custom";
  settings["rail_dx"] = py::int_(static_cast<std::int64_t>(std::min<Wide>(nx, INT64_MAX)));
  settings["rail_dy"] = py::int_(static_cast<std::int64_t>(std::min<Wide>(ny, INT64_MAX)));
  py::object root = self.attr("root");
  root.attr("geometry")("30x32+" + decimal(L + nx) + "+" + decimal(T + ny));
  apply_geometry_now(root);
  return py::none();
}

py::object app::_on_rail_rrelease(py::object self, py::object event) {
  if (pytool::py_truth(self.attr("_rail_dragged")))
    module_attr("_save_settings")(self.attr("settings"));
  else
    self.attr("rail_menu").attr("tk_popup")(event.attr("x_root"), event.attr("y_root"));
  py::setattr(self, "_rail_drag_start", py::none());
  return py::none();
}

}  // namespace orvela::sidekeel
