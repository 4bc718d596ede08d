// SPDX-License-Identifier: MIT
// Module _winlayer_probe (tests only): the window layer's answers in Python terms, and a window's pixels.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"

namespace py = pybind11;
namespace wl = orvela::winlayer;

namespace {

using Rect = std::tuple<long, long, long, long>;

std::string title(wl::HWND h) {
  int n = wl::GetWindowTextLengthW(h);
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  buf.resize(static_cast<size_t>(wl::GetWindowTextW(h, buf.data(), n + 1)));
  return wl::utf8_from_utf16(buf);
}

std::string class_name(wl::HWND h) {
  char16_t buf[64];
  int n = wl::GetClassNameW(h, buf, 64);
  return wl::utf8_from_utf16(std::u16string(buf, static_cast<size_t>(n)));
}

std::optional<Rect> rect(wl::HWND h) {
  wl::RECT r;
  if (!wl::GetWindowRect(h, &r)) return std::nullopt;
  return Rect{r.left, r.top, r.right, r.bottom};
}

std::vector<wl::HWND> collect(bool children, wl::HWND parent) {
  std::vector<wl::HWND> out;
  auto cb = [](wl::HWND h, wl::LPARAM lp) -> wl::BOOL {
    reinterpret_cast<std::vector<wl::HWND>*>(lp)->push_back(h);
    return 1;
  };
  if (children)
    wl::EnumChildWindows(parent, cb, reinterpret_cast<wl::LPARAM>(&out));
  else
    wl::EnumWindows(cb, reinterpret_cast<wl::LPARAM>(&out));
  return out;
}

// The host search of the panel: the first visible, titled top-level window whose title holds
// "КОМПАС-3D" and not "ИИ-".
wl::HWND find_host() {
  for (wl::HWND h : collect(false, 0)) {
    if (!wl::IsWindowVisible(h) || wl::GetWindowTextLengthW(h) <= 0) continue;
    std::string t = title(h);
    if (t.find("КОМПАС-3D") != std::string::npos && t.find("ИИ-") == std::string::npos) return h;
  }
  return 0;
}

// The RGB pixels of the window's area, read back from the server: (width, height, bytes).
py::tuple pixels(wl::HWND h) {
  const char* name = std::getenv("DISPLAY");
  Display* dpy = name ? XOpenDisplay(name) : nullptr;
  if (!dpy) throw std::runtime_error("no display");
  XWindowAttributes wa;
  XImage* img = nullptr;
  if (XGetWindowAttributes(dpy, h, &wa))
    img = XGetImage(dpy, h, 0, 0, static_cast<unsigned>(wa.width), static_cast<unsigned>(wa.height), AllPlanes,
                    ZPixmap);
  if (!img) {
    XCloseDisplay(dpy);
    throw std::runtime_error("the window's pixels cannot be read");
  }
  std::string rgb;
  rgb.reserve(static_cast<size_t>(img->width) * static_cast<size_t>(img->height) * 3);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      rgb.push_back(static_cast<char>((p >> 16) & 0xFF));
      rgb.push_back(static_cast<char>((p >> 8) & 0xFF));
      rgb.push_back(static_cast<char>(p & 0xFF));
    }
  py::tuple out = py::make_tuple(img->width, img->height, py::bytes(rgb));
  XDestroyImage(img);
  XCloseDisplay(dpy);
  return out;
}

}  // namespace

PYBIND11_MODULE(_winlayer_probe, m) {
  m.def("display_present", &wl::display_present);
  m.def("toplevels", [] { return collect(false, 0); });
  m.def("children", [](wl::HWND h) { return collect(true, h); });
  m.def("find_host", &find_host);
  m.def("find_window", [](const std::string& t) {
    auto w = wl::utf16_from_utf8(t);
    return wl::FindWindowW(nullptr, w.c_str());
  });
  m.def("title", &title);
  m.def("class_name", &class_name);
  m.def("rect", &rect);
  m.def("visible", [](wl::HWND h) { return wl::IsWindowVisible(h) != 0; });
  m.def("iconic", [](wl::HWND h) { return wl::IsIconic(h) != 0; });
  m.def("is_window", [](wl::HWND h) { return wl::IsWindow(h) != 0; });
  m.def("pid", [](wl::HWND h) { return wl::GetWindowThreadProcessId(h, nullptr); });
  m.def("client_origin", [](wl::HWND h) -> std::optional<std::tuple<long, long>> {
    wl::POINT p{0, 0};
    if (!wl::ClientToScreen(h, &p)) return std::nullopt;
    return std::tuple<long, long>{p.x, p.y};
  });
  m.def("pixels", &pixels);
}
