// SPDX-License-Identifier: MIT
// The application object's construction: the settings, the plain state, then the two windows in a fixed
// order (the rail, the toolkit's root window, with its button; the dock with its content), the first
// timers and the start action. Both windows bear their exact titles and the panel's own window class
// from the start, since a second panel process finds a running one by them.
#include <pybind11/pybind11.h>

#include <string>

#include "sidekeel/frame_window_class.h"
#include "sidekeel/hostwin_handles.h"
#include "sidekeel/panel.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {

// The dock's first width: the setting as int() takes it (a fractional width cut to its whole part);
// 316 when the key is absent or holds what int() cannot take (not a number or the text of a whole
// number, not finite), and for a width below one pixel, which the toolkit's geometry refuses. The
// record keeps the value it has.
int64_t first_dock_width(const py::object& settings) {
  constexpr int64_t kDefaultWidth = 316;
  py::object value = settings.attr("get")("dock_width", kDefaultWidth);
  const int64_t width = pytool::value_or_on_error([&] { return pytool::py_int_saturating(value); }, kDefaultWidth);
  return width < 1 ? kDefaultWidth : width;
}

}  // namespace

py::object app::init(py::object self, py::object start_open, py::object initial_action) {
  py::object settings = module_attr("_load_settings")();
  py::setattr(self, "settings", settings);
  py::setattr(self, "chat_open", start_open);
  py::setattr(self, "kompas_hwnd", py::int_(0));
  py::setattr(self, "_last_krect", py::none());
  py::setattr(self, "_lbtn_was_down", py::bool_(false));
  py::setattr(self, "attached_drawing_path", py::none());
  py::setattr(self, "session_drawing_img_path", py::none());
  py::setattr(self, "history_messages", py::list());
  py::setattr(self, "last_tools_schema", py::list());
  py::setattr(self, "_busy", py::bool_(false));
  py::object threading = module_attr("threading");
  py::setattr(self, "_cancel_event", threading.attr("Event")());
  py::setattr(self, "_approval_event", threading.attr("Event")());
  py::setattr(self, "_approval_result", py::str("approve"));

  py::object tk = module_attr("tk");
  py::object root = tk.attr("Tk")("className"_a = kPanelWindowClass);
  py::setattr(self, "root", root);
  root.attr("title")(module_attr("RAIL_WIN_TITLE"));
  root.attr("overrideredirect")(true);
  root.attr("configure")("bg"_a = module_attr("K_RAIL_BG"));
  root.attr("geometry")("30x32+0+275");
  module_attr("_install_ru_clipboard_bindings")(root);
  self.attr("_build_rail_button")();

  py::object dock = tk.attr("Toplevel")(root, "class_"_a = kPanelWindowClass);
  py::setattr(self, "dock_win", dock);
  dock.attr("title")(module_attr("DOCK_WIN_TITLE"));
  dock.attr("overrideredirect")(true);
  dock.attr("configure")("bg"_a = "#1c1c1c");
  dock.attr("geometry")(std::to_string(first_dock_width(settings)) + "x760+30+145");
  // A press anywhere in the borderless dock takes the keyboard for it (after the widget's own binding has
  // focused a clicked entry): no window manager gives the focus back once it has left the panel.
  dock.attr("bind")("<ButtonPress-1>", py::cpp_function([dock](py::object) { give_input_focus(dock); }), "+");
  self.attr("_build_dock_panel")();
  show_settings_notices(self, py::none());
  if (!py::bool_(self.attr("chat_open"))) dock.attr("withdraw")();

  root.attr("after")(100, self.attr("_sync_with_kompas_loop"));
  root.attr("after")(600, self.attr("_refresh_active_doc_badge_loop"));

  const bool pick = py::isinstance<py::str>(initial_action) && initial_action.cast<std::string>() == "pick-drawing";
  const bool active =
      py::isinstance<py::str>(initial_action) && initial_action.cast<std::string>() == "active-drawing";
  if (pick || active) {
    self.attr("open_chat")();
    root.attr("after")(300, self.attr(pick ? "pick_drawing_file" : "build_from_active_kompas_drawing"));
  }
  return py::none();
}

py::object app::_refresh_active_doc_once(py::object self) {
  self.attr("_refresh_active_doc_from_title")();
  return py::none();
}

}  // namespace orvela::sidekeel
