// SPDX-License-Identifier: MIT
// Following the host window: a 90 ms tick on the GUI thread finds the host's main window, makes it the
// owner of the rail and the dock when it changes, hides both while the host is missing or minimised,
// places them from the host's workspace whenever that rectangle changes, and closes the chat on a press
// on the host's own panel tabs. Also the chat's open/close operations and the dock's width splitter.
//
// Two facts shaped the tick:
//   1. It is the only thing that keeps the panel beside the host, for the life of the process: the next
//      tick is scheduled whatever this one met (a window that vanished mid-tick, a wrong setting), and
//      its error still goes to the toolkit's report of failed callbacks.
//   2. Without a window layer (no display) no lookup can find the host, and "no host" would hide the
//      panel for good: the tick then does nothing but schedule the next one.
//   3. The rail and dock are unmanaged X windows: their geometry is sent to the server at once (see
//      apply_geometry_now), and opening the chat hands the dock the input focus through the layer, which
//      on Windows the click on the rail would have done.
//
// Helpers are called through the module and the object (`_find_kompas_hwnd_fast`, `self._position_windows`)
// as the panel's other code calls them, so a replaced one is the one used.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "sidekeel/hostwin_handles.h"
#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"
#include "tooling/pytool.h"
#include "winlayer/winlayer.h"

namespace orvela::sidekeel {

namespace wl = orvela::winlayer;
using namespace pybind11::literals;

namespace {

constexpr int kTickMs = 90;
constexpr std::int64_t kDefaultDockWidth = 316, kDefaultRailDx = 0, kDefaultRailDy = 130;
constexpr std::int64_t kMinDockWidth = 260, kMinDockCap = 320, kMaxSplitterWidth = 680, kMinDockHeight = 320;
constexpr std::int64_t kRailColumn = 30;  // the rail's width; the dock stands right of it

// The toolkit's geometry text "WxH+X+Y"; a negative coordinate reads "+-5".
std::string geometry(Wide w, Wide h, Wide x, Wide y) {
  return decimal(w) + "x" + decimal(h) + "+" + decimal(x) + "+" + decimal(y);
}

Wide floor_half(Wide v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The items of a value unpacked into n names, with Python's own errors for another count.
py::list unpack(const py::handle& v, size_t n) {
  py::list items(py::reinterpret_borrow<py::object>(v));
  if (items.size() > n)
    pytool::raise_python(PyExc_ValueError, "too many values to unpack (expected " + std::to_string(n) + ")");
  if (items.size() < n)
    pytool::raise_python(PyExc_ValueError, "not enough values to unpack (expected " + std::to_string(n) +
                                               ", got " + std::to_string(items.size()) + ")");
  return items;
}

// (L, T, R, B) of a rectangle value.
std::array<std::int64_t, 4> unpack_rect(const py::handle& r) {
  py::list items = unpack(r, 4);
  std::array<std::int64_t, 4> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = pytool::py_int_saturating(items[i]);
  return out;
}

bool rail_withdrawn(const py::object& root) { return is_text(root.attr("state")(), "withdrawn"); }

void withdraw_both(const py::object& self) {
  self.attr("root").attr("withdraw")();
  self.attr("dock_win").attr("withdraw")();
}

// A fresh press at (x, y) lies on the host's tab strip beside the rail: left of the workspace above the
// "left_rail" rail's place, or along its bottom edge left of the "bottom_rail" rail's place.
bool in_tab_zone(bool bottom, const std::array<std::int64_t, 4>& r, long x, long y) {
  const Wide L = r[0], T = r[1], B = r[3];
  if (bottom) return L <= x && x < L + 96 && B - 54 <= y && y <= B - 22;
  return L <= x && x <= L + 30 && T <= y && y < T + 130;
}

// The tab-click test of one tick: a press that began since the previous test closes the chat when it
// lies in the tab zone of the workspace r.
void tab_click_test(const py::object& self, const py::object& r) {
  bool down = false;
  {
    py::gil_scoped_release nogil;
    down = (static_cast<std::uint16_t>(wl::GetAsyncKeyState(wl::VK_LBUTTON)) & 0x8000u) != 0;
  }
  if (down && !pytool::py_truth(self.attr("_lbtn_was_down"))) {
    wl::POINT p;
    bool got = false;
    {
      py::gil_scoped_release nogil;
      got = wl::GetCursorPos(&p) != 0;
    }
    if (got) {
      bool bottom = is_text(self.attr("settings").attr("get")("rail_preset", "left_rail"), "bottom_rail");
      if (in_tab_zone(bottom, unpack_rect(r), p.x, p.y)) self.attr("close_chat")();
    }
  }
  py::setattr(self, "_lbtn_was_down", py::bool_(down));
}

void sync_tick(const py::object& self) {
  if (!wl::display_present()) return;
  py::object root = self.attr("root");
  py::object h = module_attr("_find_kompas_hwnd_fast")();
  if (handle_of(h) == 0) {
    if (!rail_withdrawn(root)) withdraw_both(self);
    return;
  }
  if (h.not_equal(self.attr("kompas_hwnd"))) {
    py::setattr(self, "kompas_hwnd", h);
    py::object set_owner = module_attr("_set_win32_owner");
    set_owner(root, h);
    set_owner(self.attr("dock_win"), h);
  }
  py::object r = module_attr("_get_kompas_workspace_rect")(h);
  if (r.is_none()) {
    withdraw_both(self);
    return;
  }
  if (rail_withdrawn(root)) {
    root.attr("deiconify")();
    if (pytool::py_truth(self.attr("chat_open"))) self.attr("dock_win").attr("deiconify")();
  }
  py::object last = self.attr("_last_krect");
  if (last.is_none() || r.not_equal(last)) {
    py::setattr(self, "_last_krect", r);
    self.attr("_position_windows")();
  }
  if (pytool::py_truth(self.attr("chat_open")) && wl::display_present()) tab_click_test(self, r);
}

void schedule_next_tick(const py::object& self) {
  self.attr("root").attr("after")(kTickMs, self.attr("_sync_with_kompas_loop"));
}

}  // namespace

// The dock is an unmanaged window: a click on the rail gives this process no input focus as it would on
// Windows, and the toolkit never moves the X focus to such a window itself, so the layer gives it to the
// dock (once the toolkit has sent its map request and the server has it), and typing reaches the prompt.
void give_input_focus(const py::object& dock) {
  if (!wl::display_present()) return;
  dock.attr("update_idletasks")();
  wl::HWND inner = handle_of(dock.attr("winfo_id")());
  py::gil_scoped_release nogil;
  wl::HWND wrapper = wl::GetParent(inner);
  const wl::HWND target = wrapper ? wrapper : inner;
  if (wl::GetForegroundWindow() != target) wl::SetForegroundWindow(target);
}

void apply_geometry_now(const py::object& root) { root.attr("update_idletasks")(); }

std::string decimal(Wide v) {
  if (v > INT64_MAX) v = INT64_MAX;
  if (v < INT64_MIN) v = INT64_MIN;
  return std::to_string(static_cast<std::int64_t>(v));
}

bool is_text(const py::handle& v, const char* text) { return v.equal(py::str(text)); }

std::int64_t setting_int(const py::handle& settings, const char* key, std::int64_t fallback) {
  py::object v = settings.attr("get")(key, py::none());
  if (v.is_none()) {
    // get() answers None for a missing key and for a stored null alike; only the first counts as missing,
    // and int(None) fails anyway, so both give the fallback.
    return fallback;
  }
  return pytool::value_or_on_error([&] { return pytool::py_int_saturating(v); }, fallback);
}

py::object app::_sync_with_kompas_loop(py::object self) {
  try {
    sync_tick(self);
  } catch (...) {
    // The error is this tick's alone; it is reported once the next tick is armed. A failure to arm it
    // (the root window destroyed) is left unsaid behind the first error.
    try {
      schedule_next_tick(self);
    } catch (py::error_already_set& e) {
      if (!pytool::ordinary_error(e)) throw;
    }
    throw;
  }
  schedule_next_tick(self);
  return py::none();
}

py::object app::_position_windows(py::object self) {
  py::object last = self.attr("_last_krect");
  if (last.is_none()) return py::none();
  const auto rect = unpack_rect(last);
  const Wide L = rect[0], T = rect[1], R = rect[2], B = rect[3];
  py::object settings = self.attr("settings");
  py::object preset = settings.attr("get")("rail_preset", "left_rail");
  const Wide stored = setting_int(settings, "dock_width", kDefaultDockWidth);
  const Wide W = std::max<Wide>(kMinDockWidth, std::min<Wide>(stored, std::max<Wide>(kMinDockCap, floor_half(R - L))));
  std::string rail, dock;
  if (is_text(preset, "bottom_rail")) {
    rail = "30x28+" + decimal(L + 96) + "+" + decimal(B - 52);
    dock = geometry(W, std::max<Wide>(kMinDockHeight, (B - 52) - T), L, T);
  } else {
    Wide dx = 0, dy = 130;
    if (!is_text(preset, "left_rail")) {
      dx = setting_int(settings, "rail_dx", kDefaultRailDx);
      dy = setting_int(settings, "rail_dy", kDefaultRailDy);
    }
    rail = "30x32+" + decimal(L + dx) + "+" + decimal(T + dy);
    dock = geometry(W, std::max<Wide>(kMinDockHeight, (B - T) - 24), L + kRailColumn, T);
  }
  py::object root = self.attr("root");
  root.attr("geometry")(rail);
  if (pytool::py_truth(self.attr("chat_open"))) self.attr("dock_win").attr("geometry")(dock);
  apply_geometry_now(root);
  return py::none();
}

py::object app::toggle_chat(py::object self) {
  if (pytool::py_truth(self.attr("chat_open")))
    self.attr("close_chat")();
  else
    self.attr("open_chat")();
  return py::none();
}

py::object app::open_chat(py::object self) {
  py::setattr(self, "chat_open", py::bool_(true));
  self.attr("_draw_rail_icon")();
  self.attr("_position_windows")();
  py::object dock = self.attr("dock_win");
  dock.attr("deiconify")();
  dock.attr("lift")();
  self.attr("prompt_text").attr("focus_set")();
  give_input_focus(dock);
  self.attr("_refresh_active_doc_once")();
  return py::none();
}

py::object app::close_chat(py::object self) {
  py::setattr(self, "chat_open", py::bool_(false));
  self.attr("_draw_rail_icon")();
  self.attr("dock_win").attr("withdraw")();
  return py::none();
}

py::object app::_start_splitter_resize(py::object self, py::object event) {
  py::setattr(self, "_rsz_origin",
              py::make_tuple(event.attr("x_root"), self.attr("dock_win").attr("winfo_width")()));
  return py::none();
}

py::object app::_do_splitter_resize(py::object self, py::object event) {
  py::list origin = unpack(self.attr("_rsz_origin"), 2);
  const Wide x0 = pytool::py_int_saturating(origin[0]), w0 = pytool::py_int_saturating(origin[1]);
  const Wide x = pytool::py_int_saturating(event.attr("x_root"));
  const Wide w = std::max<Wide>(kMinDockWidth, std::min<Wide>(kMaxSplitterWidth, w0 + (x - x0)));
  self.attr("settings")["dock_width"] = py::int_(static_cast<std::int64_t>(w));
  py::object dock = self.attr("dock_win");
  Wide height = pytool::py_int_saturating(dock.attr("winfo_height")());
  dock.attr("geometry")(decimal(w) + "x" + decimal(height));
  apply_geometry_now(self.attr("root"));
  return py::none();
}

py::object app::_end_splitter_resize(py::object self, py::object _event) {
  (void)_event;
  module_attr("_save_settings")(self.attr("settings"));
  return py::none();
}

}  // namespace orvela::sidekeel
