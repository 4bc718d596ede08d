// SPDX-License-Identifier: MIT
// The layer's message box: a small dialog window with the text, the caption as its title and one OK
// button, run modally on a display connection of its own, so that any thread (the plug-in shows its
// error box from a thread of its own) may show one without touching the shared connection. Its window
// class is kMessageBoxClass, so a search for the panel's windows by class never takes it for one.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"
#include "winlayer/x11_session.h"

namespace orvela::winlayer {

namespace {

constexpr int kWidth = 420, kLineHeight = 18, kMargin = 16, kButtonWidth = 80, kButtonHeight = 26;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

void set_utf8_property(Display* dpy, Window w, const char* name, const std::string& value) {
  XChangeProperty(dpy, w, XInternAtom(dpy, name, False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                  static_cast<int>(value.size()));
}

struct Box {
  Display* dpy;
  Window win;
  GC gc;
  XFontSet fonts;
  std::vector<std::string> lines;
  int height;

  int button_x() const { return (kWidth - kButtonWidth) / 2; }
  int button_y() const { return height - kMargin - kButtonHeight; }

  void draw_text(int x, int y, const std::string& s) {
    if (fonts) {
      Xutf8DrawString(dpy, win, fonts, gc, x, y, s.data(), static_cast<int>(s.size()));
    } else {
      std::string ascii;
      for (char c : s) ascii.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
      XDrawString(dpy, win, gc, x, y, ascii.data(), static_cast<int>(ascii.size()));
    }
  }

  void draw() {
    XClearWindow(dpy, win);
    int y = kMargin + 12;
    for (const auto& l : lines) {
      draw_text(kMargin, y, l);
      y += kLineHeight;
    }
    XDrawRectangle(dpy, win, gc, button_x(), button_y(), kButtonWidth, kButtonHeight);
    draw_text(button_x() + kButtonWidth / 2 - 8, button_y() + 18, "OK");
    XFlush(dpy);
  }

  bool on_button(int x, int y) const {
    return x >= button_x() && x < button_x() + kButtonWidth && y >= button_y() && y < button_y() + kButtonHeight;
  }
};

}  // namespace

int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, unsigned type) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return 0;
  Display* dpy = XOpenDisplay(name);
  if (!dpy) return 0;
  x11::survive_io_errors(dpy);
  int result = 0;
  {
    x11::ErrorTrap trap(dpy);
    Box box{dpy, 0, nullptr, nullptr, split_lines(utf8_from_utf16(text ? text : u"")), 0};
    box.height = kMargin * 3 + kButtonHeight + static_cast<int>(box.lines.size()) * kLineHeight;
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    int x = std::max(0, (DisplayWidth(dpy, screen) - kWidth) / 2);
    int y = std::max(0, (DisplayHeight(dpy, screen) - box.height) / 2);
    box.win = XCreateSimpleWindow(dpy, root, x, y, kWidth, static_cast<unsigned>(box.height), 1,
                                  BlackPixel(dpy, screen), WhitePixel(dpy, screen));
    std::string title = utf8_from_utf16(caption ? caption : u"");
    set_utf8_property(dpy, box.win, "_NET_WM_NAME", title);
    XStoreName(dpy, box.win, title.c_str());
    std::string res_name = "orvela-message-box";
    XClassHint hint{res_name.data(), const_cast<char*>(kMessageBoxClass)};
    XSetClassHint(dpy, box.win, &hint);
    unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(dpy, box.win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom dialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(dpy, box.win, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
    if (owner) XSetTransientForHint(dpy, box.win, static_cast<Window>(owner));
    Atom wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, box.win, &wm_delete, 1);
    XSelectInput(dpy, box.win, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask);
    box.gc = XCreateGC(dpy, box.win, 0, nullptr);
    XSetForeground(dpy, box.gc, BlackPixel(dpy, screen));
    char** missing = nullptr;
    int missing_count = 0;
    char* fallback = nullptr;
    box.fonts = XCreateFontSet(dpy, "-*-*-medium-r-normal--14-*-*-*-*-*-*-*,-*-*-*-*-*--*-*-*-*-*-*-*-*",
                               &missing, &missing_count, &fallback);
    if (missing) XFreeStringList(missing);
    XMapRaised(dpy, box.win);
    XFlush(dpy);
    bool done = false;
    while (!done && !x11::connection_lost(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      switch (ev.type) {
        case Expose:
          if (ev.xexpose.count == 0) box.draw();
          break;
        case ButtonRelease:
          if (ev.xbutton.button == Button1 && box.on_button(ev.xbutton.x, ev.xbutton.y)) done = true;
          break;
        case KeyPress: {
          KeySym ks = XLookupKeysym(&ev.xkey, 0);
          if (ks == XK_Return || ks == XK_KP_Enter || ks == XK_Escape || ks == XK_space) done = true;
          break;
        }
        case ClientMessage:
          if (static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete) done = true;
          break;
        default:
          break;
      }
    }
    if (done) result = IDOK;
    if (!x11::connection_lost(dpy)) {
      if (box.fonts) XFreeFontSet(dpy, box.fonts);
      XFreeGC(dpy, box.gc);
      XDestroyWindow(dpy, box.win);
    }
  }
  if (!x11::connection_lost(dpy)) XCloseDisplay(dpy);
  return result;
}

}  // namespace orvela::winlayer
