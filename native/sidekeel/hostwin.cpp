// SPDX-License-Identifier: MIT
// Host-window discovery and ownership: the host's main window found by its title, its rectangles, and the
// panel's windows made owned windows of it, all through the window layer (user32's calls on X11). The
// search runs every 90 ms on the GUI thread, so it uses window calls only (never the host's automation
// interface) and reads one title per visible titled window. A title holding "КОМПАС-3D" is not enough:
// the panel's own windows and the plug-in's error box hold it as well, so windows of this process and
// those exact titles are passed over. Without a display the layer is absent and every function answers
// its neutral result (0, None, None, no effect), which the sync tick takes as "nothing to follow".
#include <pybind11/pybind11.h>

#include <unistd.h>

#include <array>
#include <optional>
#include <string>

#include "sidekeel/hostwin_handles.h"
#include "sidekeel/panel.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"
#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"

namespace orvela::sidekeel {

namespace wl = orvela::winlayer;

namespace {

// The caption of the plug-in's error box ("the panel could not be started"), shown while no panel runs.
constexpr char16_t kPluginBoxCaption[] = u"ZU-Dizozivor КОМПАС-3D (MCP)";
constexpr char16_t kHostTitleMark[] = u"КОМПАС-3D";
constexpr char16_t kPanelTitleMark[] = u"ИИ-";
constexpr char16_t kWorkspaceClass[] = u"mdihost";
constexpr long kMinWorkspaceSide = 200;  // a workspace is more than this wide and high
constexpr long kRibbonBand = 145;        // the fallback leaves the client area's top band out
constexpr int kClassBuffer = 64;

std::u16string text_of(const py::handle& v) { return wl::utf16_from_utf8(py::str(v).cast<std::string>()); }

// What the host search passes over besides untitled, hidden and non-matching windows.
struct HostSearch {
  std::array<std::u16string, 3> foreign_titles;
  wl::DWORD own_pid = 0;
  wl::HWND found = 0;
};

std::u16string title_of(wl::HWND h) {
  int n = wl::GetWindowTextLengthW(h);
  if (n <= 0) return {};
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  buf.resize(static_cast<size_t>(wl::GetWindowTextW(h, buf.data(), n + 1)));
  return buf;
}

// The search's test of one window besides its visibility: its title and its owning process.
bool passes_host_test(wl::HWND hwnd, const HostSearch& s) {
  std::u16string title = title_of(hwnd);
  if (title.empty()) return false;
  if (title.find(kHostTitleMark) == std::u16string::npos || title.find(kPanelTitleMark) != std::u16string::npos)
    return false;
  for (const auto& t : s.foreign_titles)
    if (title == t) return false;
  wl::DWORD pid = 0;
  wl::GetWindowThreadProcessId(hwnd, &pid);
  return pid == 0 || pid != s.own_pid;
}

wl::BOOL host_search_step(wl::HWND hwnd, wl::LPARAM lp) {
  auto* s = reinterpret_cast<HostSearch*>(lp);
  if (!wl::IsWindowVisible(hwnd) || !passes_host_test(hwnd, *s)) return 1;
  s->found = hwnd;
  return 0;
}

struct WorkspaceSearch {
  std::optional<wl::RECT> found;
};

wl::BOOL workspace_step(wl::HWND h, wl::LPARAM lp) {
  auto* s = reinterpret_cast<WorkspaceSearch*>(lp);
  if (!wl::IsWindowVisible(h)) return 1;
  char16_t buf[kClassBuffer];
  int n = wl::GetClassNameW(h, buf, kClassBuffer);
  if (std::u16string_view(buf, static_cast<size_t>(n > 0 ? n : 0)) != kWorkspaceClass) return 1;
  wl::RECT r;
  if (!wl::GetWindowRect(h, &r)) return 1;
  if (r.right - r.left > kMinWorkspaceSide && r.bottom - r.top > kMinWorkspaceSide) {
    s->found = r;
    return 0;
  }
  return 1;
}

py::object rect_tuple(const wl::RECT& r) { return py::make_tuple(r.left, r.top, r.right, r.bottom); }

// The outer rectangle of a shown, not minimised window; nullopt otherwise. Call without the GIL.
std::optional<wl::RECT> shown_window_rect(wl::HWND h) {
  if (wl::IsIconic(h) || !wl::IsWindowVisible(h)) return std::nullopt;
  wl::RECT r;
  if (!wl::GetWindowRect(h, &r)) return std::nullopt;
  return r;
}

}  // namespace

wl::HWND handle_of(const py::handle& v) {
  if (v.is_none()) return 0;
  int64_t n = pytool::py_int_saturating(v);
  return n > 0 ? static_cast<wl::HWND>(n) : 0;
}

namespace {

HostSearch host_search() {
  HostSearch s;
  s.foreign_titles = {text_of(module_attr("RAIL_WIN_TITLE")), text_of(module_attr("DOCK_WIN_TITLE")),
                      std::u16string(kPluginBoxCaption)};
  s.own_pid = static_cast<wl::DWORD>(getpid());
  return s;
}

}  // namespace

wl::HWND find_host_window() {
  if (!wl::display_present()) return 0;
  HostSearch s = host_search();
  {
    py::gil_scoped_release nogil;
    wl::EnumWindows(&host_search_step, reinterpret_cast<wl::LPARAM>(&s));
  }
  return s.found;
}

bool is_host_window(wl::HWND hwnd) {
  if (!hwnd || !wl::display_present()) return false;
  const HostSearch s = host_search();
  py::gil_scoped_release nogil;
  return wl::IsWindow(hwnd) && passes_host_test(hwnd, s);
}

std::optional<std::array<long, 4>> host_workspace(wl::HWND khwnd) {
  if (!khwnd || !wl::display_present()) return std::nullopt;
  py::gil_scoped_release nogil;
  if (wl::IsIconic(khwnd) || !wl::IsWindowVisible(khwnd)) return std::nullopt;
  WorkspaceSearch s;
  wl::EnumChildWindows(khwnd, &workspace_step, reinterpret_cast<wl::LPARAM>(&s));
  if (s.found) return std::array<long, 4>{s.found->left, s.found->top, s.found->right, s.found->bottom};
  wl::RECT rc;
  if (wl::GetClientRect(khwnd, &rc)) {
    wl::POINT pt{0, 0};
    if (wl::ClientToScreen(khwnd, &pt)) {
      long w = rc.right - rc.left, h = rc.bottom - rc.top;
      if (w > kMinWorkspaceSide && h > kMinWorkspaceSide)
        return std::array<long, 4>{pt.x, pt.y + kRibbonBand, pt.x + w, pt.y + h};
    }
  }
  if (auto r = shown_window_rect(khwnd)) return std::array<long, 4>{r->left, r->top, r->right, r->bottom};
  return std::nullopt;
}

py::object _find_kompas_hwnd_fast() { return py::int_(find_host_window()); }

py::object _get_window_rect(py::object hwnd) {
  wl::HWND h = handle_of(hwnd);
  if (!h || !wl::display_present()) return py::none();
  std::optional<wl::RECT> r;
  {
    py::gil_scoped_release nogil;
    r = shown_window_rect(h);
  }
  return r ? rect_tuple(*r) : py::none();
}

py::object _get_kompas_workspace_rect(py::object khwnd) {
  auto r = host_workspace(handle_of(khwnd));
  if (!r) return py::none();
  return py::make_tuple((*r)[0], (*r)[1], (*r)[2], (*r)[3]);
}

py::object _set_win32_owner(py::object child_tk, py::object owner_hwnd) {
  wl::HWND owner = handle_of(owner_hwnd);
  if (!owner || !wl::display_present()) return py::none();
  child_tk.attr("update_idletasks")();
  wl::HWND inner = handle_of(child_tk.attr("winfo_id")());
  wl::HWND target = 0;
  {
    py::gil_scoped_release nogil;
    target = wl::GetParent(inner);
  }
  if (!target) target = inner;
  pytool::best_effort([&] {
    {
      py::gil_scoped_release nogil;
      wl::SetWindowLongPtrW(target, wl::GWLP_HWNDPARENT, static_cast<wl::LONG_PTR>(owner));
    }
    child_tk.attr("attributes")("-topmost", false);
  });
  return py::none();
}

}  // namespace orvela::sidekeel
