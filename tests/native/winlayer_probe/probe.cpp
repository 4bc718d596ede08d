// SPDX-License-Identifier: MIT
// Module _winlayer_probe (tests only): the window layer's answers in Python terms, a window's pixels, and
// screenshots of the whole screen as the user sees it (the root window's pixels, kept as PNG files).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The host search of the panel, inside the enumeration's callback as the panel makes it: the first
// visible, titled top-level window whose title holds "КОМПАС-3D" and not "ИИ-".
wl::HWND find_host() {
  wl::HWND found = 0;
  wl::EnumWindows([](wl::HWND h, wl::LPARAM lp) -> wl::BOOL {
    if (!wl::IsWindowVisible(h)) return 1;
    int n = wl::GetWindowTextLengthW(h);
    if (n <= 0) return 1;
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    buf.resize(static_cast<size_t>(wl::GetWindowTextW(h, buf.data(), n + 1)));
    std::string t = wl::utf8_from_utf16(buf);
    if (t.find("КОМПАС-3D") == std::string::npos || t.find("ИИ-") != std::string::npos) return 1;
    *reinterpret_cast<wl::HWND*>(lp) = h;
    return 0;
  }, reinterpret_cast<wl::LPARAM>(&found));
  return found;
}

// A display connection of its own for one picture call, closed on every path.
struct Connection {
  Display* dpy;
  Connection() : dpy(std::getenv("DISPLAY") ? XOpenDisplay(std::getenv("DISPLAY")) : nullptr) {
    if (!dpy) throw std::runtime_error("no display");
  }
  ~Connection() { XCloseDisplay(dpy); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

struct Picture {
  int width = 0, height = 0;
  std::string rgb;  // RGB bytes, row by row
};

// The pixels of an area of a drawable, read back from the server. The test display is 24-bit TrueColor
// (8 bits a channel, red highest); another visual is refused rather than misread.
Picture read_picture(Display* dpy, Drawable d, int x, int y, unsigned w, unsigned h, const char* what) {
  XImage* img = XGetImage(dpy, d, x, y, w, h, AllPlanes, ZPixmap);
  if (!img) throw std::runtime_error(std::string(what) + " cannot be read");
  auto destroy = [](XImage* i) { XDestroyImage(i); };
  std::unique_ptr<XImage, decltype(destroy)> owned(img, destroy);
  if (img->red_mask != 0xFF0000 || img->green_mask != 0xFF00 || img->blue_mask != 0xFF)
    throw std::runtime_error("the display's visual is not 24-bit TrueColor");
  Picture out{img->width, img->height, {}};
  out.rgb.reserve(static_cast<size_t>(img->width) * static_cast<size_t>(img->height) * 3);
  for (int row = 0; row < img->height; ++row)
    for (int col = 0; col < img->width; ++col) {
      unsigned long p = XGetPixel(img, col, row);
      out.rgb.push_back(static_cast<char>((p >> 16) & 0xFF));
      out.rgb.push_back(static_cast<char>((p >> 8) & 0xFF));
      out.rgb.push_back(static_cast<char>(p & 0xFF));
    }
  return out;
}

// The RGB pixels of the window's area, read back from the server: (width, height, bytes).
py::tuple pixels(wl::HWND h) {
  Connection c;
  XWindowAttributes wa;
  if (!XGetWindowAttributes(c.dpy, h, &wa)) throw std::runtime_error("the window's pixels cannot be read");
  Picture pic = read_picture(c.dpy, h, 0, 0, static_cast<unsigned>(wa.width), static_cast<unsigned>(wa.height),
                             "the window's pixels");
  return py::make_tuple(pic.width, pic.height, py::bytes(pic.rgb));
}

// The screen's pixels inside `area` (left, top, right, bottom; the whole screen when absent), read from
// the root window: with no compositor the root's image is what is shown, every window and the window
// manager's frames included. Written to `path` as an 8-bit RGB PNG when a path is given (libpng's simple
// writer, through a temporary file beside it and a rename, so a reader never meets half a picture);
// answers (width, height, rgb bytes). An area that is empty or leaves the screen is a ValueError.
py::tuple screenshot(std::optional<std::string> path, std::optional<Rect> area) {
  Picture pic;
  std::string error;
  {
    py::gil_scoped_release unlocked;
    {
      Connection c;
      int screen = DefaultScreen(c.dpy);
      long sw = DisplayWidth(c.dpy, screen), sh = DisplayHeight(c.dpy, screen);
      auto [l, t, r, b] = area.value_or(Rect{0, 0, sw, sh});
      if (l < 0 || t < 0 || r > sw || b > sh || l >= r || t >= b)
        throw py::value_error("the area (" + std::to_string(l) + ", " + std::to_string(t) + ", " + std::to_string(r) +
                              ", " + std::to_string(b) + ") is not a part of the " + std::to_string(sw) + " x " +
                              std::to_string(sh) + " screen");
      pic = read_picture(c.dpy, RootWindow(c.dpy, screen), static_cast<int>(l), static_cast<int>(t),
                         static_cast<unsigned>(r - l), static_cast<unsigned>(b - t), "the screen's pixels");
    }
    if (path) {
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      png.width = static_cast<png_uint_32>(pic.width);
      png.height = static_cast<png_uint_32>(pic.height);
      png.format = PNG_FORMAT_RGB;
      std::string part = *path + ".part";
      if (!png_image_write_to_file(&png, part.c_str(), 0, pic.rgb.data(), pic.width * 3, nullptr))
        error = png.message;
      else if (std::rename(part.c_str(), path->c_str()) != 0)
        error = std::string("cannot rename ") + part + ": " + std::strerror(errno);
      png_image_free(&png);
      if (!error.empty()) std::remove(part.c_str());
    }
  }
  if (!error.empty()) throw std::runtime_error("the screenshot " + *path + " was not written: " + error);
  return py::make_tuple(pic.width, pic.height, py::bytes(pic.rgb));
}

// The connection that owns the windows make_windows() made; they live while it stays open.
Display* maker() {
  static Display* dpy = nullptr;
  if (!dpy) {
    const char* name = std::getenv("DISPLAY");
    dpy = name ? XOpenDisplay(name) : nullptr;
    if (!dpy) throw std::runtime_error("no display");
  }
  return dpy;
}

void set_utf8(Display* dpy, Window w, const std::string& title) {
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XStoreName(dpy, w, "window");
}

// Mapped, titled top-level windows (through the window manager), in order: each later one lies above.
// With `workspace`, each gets an "mdihost" child of 600 x 400 below a 145-pixel band.
std::vector<wl::HWND> make_windows(const std::vector<std::string>& titles, bool workspace) {
  Display* dpy = maker();
  std::vector<wl::HWND> out;
  for (size_t i = 0; i < titles.size(); ++i) {
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), static_cast<int>(10 + i % 50 * 5),
                                   static_cast<int>(10 + i % 40 * 5), 800, 600, 0, 0, 0xFFFFFF);
    set_utf8(dpy, w, titles[i]);
    if (workspace) {
      Window c = XCreateSimpleWindow(dpy, w, 0, 145, 600, 400, 0, 0, 0xFFFFFF);
      XClassHint hint{const_cast<char*>("mdihost"), const_cast<char*>("mdihost")};
      XSetClassHint(dpy, c, &hint);
      XMapWindow(dpy, c);
    }
    XMapWindow(dpy, w);
    out.push_back(w);
  }
  XSync(dpy, False);
  return out;
}

void destroy_windows(const std::vector<wl::HWND>& windows) {
  Display* dpy = maker();
  for (wl::HWND w : windows) XDestroyWindow(dpy, w);
  XSync(dpy, False);
}

// The baseline of a host search: every child of the root, its map state and its title read with bare
// Xlib, one request after another, on a connection opened once. Answers how many windows had a title.
// The bare readers' own connection, opened once.
Display* bare_display() {
  static Display* dpy = nullptr;
  if (!dpy) dpy = XOpenDisplay(std::getenv("DISPLAY"));
  if (!dpy) throw std::runtime_error("no display");
  return dpy;
}

// The children of the root, bottom-most first, as XQueryTree gives them (the caller XFrees `kids`).
unsigned root_children(Display* dpy, Window*& kids) {
  Window root = 0, parent = 0;
  unsigned n = 0;
  kids = nullptr;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
  return n;
}

int bare_scan() {
  Display* dpy = bare_display();
  Window* kids = nullptr;
  const unsigned n = root_children(dpy, kids);
  Atom name = XInternAtom(dpy, "_NET_WM_NAME", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  int titled = 0;
  for (unsigned i = n; i-- > 0;) {
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy, kids[i], &wa)) continue;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy, kids[i], name, 0, 1024, False, utf8, &type, &format, &count, &after, &data);
    if (data) {
      if (count > 0 && wa.map_state == IsViewable) ++titled;
      XFree(data);
    }
  }
  if (kids) XFree(kids);
  return titled;
}

// The children of the root as the X server stacks them, bottom-most first, read with bare Xlib (no
// enumeration of the layer, which would restack owned windows first).
std::vector<wl::HWND> root_stack() {
  Window* kids = nullptr;
  const unsigned n = root_children(bare_display(), kids);
  std::vector<wl::HWND> out(kids, kids + n);
  if (kids) XFree(kids);
  return out;
}

// The child of the root that holds w (its window manager's frame, or w itself); 0 when w is gone.
wl::HWND root_child_of(wl::HWND w) {
  Display* dpy = bare_display();
  XSync(dpy, False);
  auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  wl::HWND found = 0;
  for (;;) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
    if (parent == root || parent == 0) {
      found = w;
      break;
    }
    w = parent;
  }
  XSync(dpy, False);
  XSetErrorHandler(previous);
  return found;
}

// The window layer's part of one sync tick: the host search, then the host's workspace (the first
// visible "mdihost" descendant over 200 x 200). Answers the handle found and the workspace.
std::tuple<wl::HWND, std::optional<Rect>> layer_tick() {
  wl::HWND h = find_host();
  if (!h || wl::IsIconic(h) || !wl::IsWindowVisible(h)) return {h, std::nullopt};
  struct Found {
    std::optional<Rect> r;
  } found;
  wl::EnumChildWindows(h, [](wl::HWND c, wl::LPARAM lp) -> wl::BOOL {
    if (!wl::IsWindowVisible(c)) return 1;
    char16_t buf[64];
    int n = wl::GetClassNameW(c, buf, 64);
    if (std::u16string(buf, static_cast<size_t>(n)) != u"mdihost") return 1;
    wl::RECT r;
    if (!wl::GetWindowRect(c, &r) || r.right - r.left <= 200 || r.bottom - r.top <= 200) return 1;
    reinterpret_cast<Found*>(lp)->r = Rect{r.left, r.top, r.right, r.bottom};
    return 0;
  }, reinterpret_cast<wl::LPARAM>(&found));
  return {h, found.r};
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
  m.def("screenshot", &screenshot, py::arg("path") = py::none(), py::arg("area") = py::none());
  m.def("make_windows", &make_windows, py::arg("titles"), py::arg("workspace") = false);
  m.def("destroy_windows", &destroy_windows);
  m.def("bare_scan", &bare_scan);
  m.def("layer_tick", &layer_tick);
  m.def("root_stack", &root_stack);
  m.def("root_child_of", &root_child_of);
}
