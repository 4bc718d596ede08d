// SPDX-License-Identifier: MIT
// The layer's message box: a small dialog window with the text, the caption as its title and one OK
// button, run modally on a display connection of its own, so that any thread (the plug-in shows its
// error box from a thread of its own) may show one without touching the shared connection. Its window
// class is kMessageBoxClass, so a search for the panel's windows by class never takes it for one.
//
// The text is drawn as the toolkit draws its own, through Xft and fontconfig: the machine's core X fonts
// hold no Cyrillic, so a box drawn with them shows Russian as Latin-1 mojibake. Xft is loaded when a box
// is shown, not linked, because the plug-in library links nothing but libc and libX11; without it the box
// falls back to the core fonts. A character the text font lacks is drawn in the symbol font. The box is
// as wide as its longest line up to kMaxTextWidth; a longer line is wrapped at its spaces (a word longer
// than the width at its characters), as the Windows box does. The text itself is not changed.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"
#include "winlayer/x11_session.h"

namespace orvela::winlayer {

namespace {

constexpr int kMinWidth = 300, kMaxTextWidth = 560, kCoreLineHeight = 18, kMargin = 16, kButtonWidth = 80,
              kButtonHeight = 26;
constexpr const char* kTextFont = "sans-serif:pixelsize=13";
constexpr const char* kSymbolFont = "Symbola:pixelsize=13";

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

// The few Xft calls the box makes, looked up in the library loaded at run time.
struct Xft {
  void* lib = nullptr;
  decltype(&XftFontOpenName) font_open = nullptr;
  decltype(&XftFontClose) font_close = nullptr;
  decltype(&XftCharExists) char_exists = nullptr;
  decltype(&XftTextExtents32) extents = nullptr;
  decltype(&XftDrawCreate) draw_create = nullptr;
  decltype(&XftDrawDestroy) draw_destroy = nullptr;
  decltype(&XftDrawString32) draw_string = nullptr;
  decltype(&XftColorAllocName) color_alloc = nullptr;
  decltype(&XftColorFree) color_free = nullptr;

  // Null members when the library or one of its calls is missing.
  static Xft load() {
    Xft x;
    x.lib = dlopen("libXft.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!x.lib) return x;
    bool all = true;
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(x.lib, name));
      all = all && fn;
    };
    find(x.font_open, "XftFontOpenName");
    find(x.font_close, "XftFontClose");
    find(x.char_exists, "XftCharExists");
    find(x.extents, "XftTextExtents32");
    find(x.draw_create, "XftDrawCreate");
    find(x.draw_destroy, "XftDrawDestroy");
    find(x.draw_string, "XftDrawString32");
    find(x.color_alloc, "XftColorAllocName");
    find(x.color_free, "XftColorFree");
    if (!all) {
      dlclose(x.lib);
      x = Xft{};
    }
    return x;
  }
  // The library stays loaded: fontconfig, loaded with it, keeps state of its own for the process.
};

// A piece of a line in one font.
struct Run {
  XftFont* font;
  std::u32string text;
};

// The box's text in Xft: its fonts and the width of a text.
struct XftText {
  Xft api;
  Display* dpy = nullptr;
  XftFont* text_font = nullptr;
  XftFont* symbol_font = nullptr;

  bool usable() const { return text_font != nullptr; }

  // The line cut into runs, each in the first of the two fonts that holds its characters.
  std::vector<Run> runs(const std::u32string& line) const {
    std::vector<Run> out;
    for (char32_t c : line) {
      XftFont* f = text_font;
      if (!api.char_exists(dpy, text_font, c) && symbol_font && api.char_exists(dpy, symbol_font, c))
        f = symbol_font;
      if (out.empty() || out.back().font != f) out.push_back(Run{f, {}});
      out.back().text.push_back(c);
    }
    return out;
  }

  int width(const std::u32string& line) const {
    int w = 0;
    for (const Run& r : runs(line)) {
      XGlyphInfo info{};
      api.extents(dpy, r.font, reinterpret_cast<const FcChar32*>(r.text.data()), static_cast<int>(r.text.size()),
                  &info);
      w += info.xOff;
    }
    return w;
  }

  int line_height() const {
    int h = text_font->ascent + text_font->descent;
    if (symbol_font) h = std::max(h, symbol_font->ascent + symbol_font->descent);
    return h + 3;
  }
};

std::u32string utf32_from_utf8(const std::string& s) {
  std::u16string u16 = utf16_from_utf8(s);
  std::u32string out;
  for (size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[++i] - 0xDC00);
    out.push_back(c);
  }
  return out;
}

// The line as drawn lines of at most max_width pixels: broken after the last space that fits, a word
// wider than the width broken at its characters. An empty line stays one empty line.
std::vector<std::u32string> wrap(const XftText& t, const std::u32string& line, int max_width) {
  std::vector<std::u32string> out;
  std::u32string rest = line;
  while (!rest.empty() && t.width(rest) > max_width) {
    size_t fit = 1;  // the longest prefix that fits, at least one character
    while (fit < rest.size() && t.width(rest.substr(0, fit + 1)) <= max_width) ++fit;
    size_t cut = rest.rfind(U' ', fit);
    size_t next = cut;
    if (cut == std::u32string::npos || cut == 0) {
      cut = next = fit;
    } else {
      next = cut + 1;
    }
    out.push_back(rest.substr(0, cut));
    rest = rest.substr(next);
  }
  out.push_back(rest);
  return out;
}

struct Box {
  Display* dpy;
  Window win;
  GC gc;
  XFontSet fonts;
  std::vector<std::string> lines;        // the core-font lines
  std::vector<std::u32string> drawn;      // the Xft lines, wrapped
  XftText* xft = nullptr;
  XftDraw* draw_target = nullptr;
  XftColor ink{};
  int width = kMinWidth;
  int height = 0;
  int line_height = kCoreLineHeight;

  int button_x() const { return (width - kButtonWidth) / 2; }
  int button_y() const { return height - kMargin - kButtonHeight; }

  void draw_core(int x, int y, const std::string& s) {
    if (fonts) {
      Xutf8DrawString(dpy, win, fonts, gc, x, y, s.data(), static_cast<int>(s.size()));
    } else {
      std::string ascii;
      for (char c : s) ascii.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
      XDrawString(dpy, win, gc, x, y, ascii.data(), static_cast<int>(ascii.size()));
    }
  }

  void draw_xft(int x, int baseline, const std::u32string& s) {
    for (const Run& r : xft->runs(s)) {
      const auto* chars = reinterpret_cast<const FcChar32*>(r.text.data());
      const int n = static_cast<int>(r.text.size());
      xft->api.draw_string(draw_target, &ink, r.font, x, baseline, chars, n);
      XGlyphInfo info{};
      xft->api.extents(dpy, r.font, chars, n, &info);
      x += info.xOff;
    }
  }

  void draw() {
    XClearWindow(dpy, win);
    XDrawRectangle(dpy, win, gc, button_x(), button_y(), kButtonWidth, kButtonHeight);
    if (draw_target) {
      const int ascent = xft->text_font->ascent;
      int top = kMargin;
      for (const auto& l : drawn) {
        draw_xft(kMargin, top + ascent, l);
        top += line_height;
      }
      const std::u32string ok = U"OK";
      draw_xft(button_x() + (kButtonWidth - xft->width(ok)) / 2, button_y() + (kButtonHeight + ascent) / 2 - 1, ok);
    } else {
      int y = kMargin + 12;
      for (const auto& l : lines) {
        draw_core(kMargin, y, l);
        y += kCoreLineHeight;
      }
      draw_core(button_x() + kButtonWidth / 2 - 8, button_y() + 18, "OK");
    }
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
    Box box{dpy, 0, nullptr, nullptr, split_lines(utf8_from_utf16(text ? text : u"")), {}};
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    XftText xft{Xft::load(), dpy};
    if (xft.api.lib) {
      xft.text_font = xft.api.font_open(dpy, screen, kTextFont);
      if (xft.text_font) xft.symbol_font = xft.api.font_open(dpy, screen, kSymbolFont);
    }
    int text_width = 0;
    if (xft.usable()) {
      box.xft = &xft;
      box.line_height = xft.line_height();
      for (const auto& l : box.lines)
        for (auto& piece : wrap(xft, utf32_from_utf8(l), kMaxTextWidth)) {
          text_width = std::max(text_width, xft.width(piece));
          box.drawn.push_back(std::move(piece));
        }
    } else {
      text_width = kMaxTextWidth;
    }
    const size_t line_count = box.xft ? box.drawn.size() : box.lines.size();
    box.width = std::max(kMinWidth, text_width + 2 * kMargin);
    box.height = kMargin * 3 + kButtonHeight + static_cast<int>(line_count) * box.line_height;
    int x = std::max(0, (DisplayWidth(dpy, screen) - box.width) / 2);
    int y = std::max(0, (DisplayHeight(dpy, screen) - box.height) / 2);
    box.win = XCreateSimpleWindow(dpy, root, x, y, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height),
                                  1, BlackPixel(dpy, screen), WhitePixel(dpy, screen));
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
    if (box.xft) {
      box.draw_target = xft.api.draw_create(dpy, box.win, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen));
      if (box.draw_target && !xft.api.color_alloc(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen),
                                                  "black", &box.ink)) {
        xft.api.draw_destroy(box.draw_target);
        box.draw_target = nullptr;
      }
    }
    if (!box.draw_target) {
      // The core fonts' lines are not wrapped: the box keeps its widest size for them.
      box.fonts = XCreateFontSet(dpy, "-*-*-medium-r-normal--14-*-*-*-*-*-*-*,-*-*-*-*-*--*-*-*-*-*-*-*-*",
                                 &missing, &missing_count, &fallback);
      if (missing) XFreeStringList(missing);
    }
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
      if (box.draw_target) {
        xft.api.color_free(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &box.ink);
        xft.api.draw_destroy(box.draw_target);
      }
      if (xft.symbol_font) xft.api.font_close(dpy, xft.symbol_font);
      if (xft.text_font) xft.api.font_close(dpy, xft.text_font);
      XFreeGC(dpy, box.gc);
      XDestroyWindow(dpy, box.win);
    }
  }
  if (!x11::connection_lost(dpy)) XCloseDisplay(dpy);
  return result;
}

}  // namespace orvela::winlayer
