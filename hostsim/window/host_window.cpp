// SPDX-License-Identifier: MIT
#include "window/host_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/host.h"
#include "geometry/kernel_guard.h"
#include "model/document.h"
#include "render/model_picture.h"
#include "render/view_basis.h"

namespace hostsim::window {

namespace {

using Clock = std::chrono::steady_clock;

// The ribbon's height: the band the panel's fall-back leaves out at the top of the client area.
constexpr int kRibbonHeight = 145;
// The workspace starts as what the ribbon leaves: 860 - 145 = 715 pixels high.
constexpr int kStartX = 40, kStartY = 40, kStartWidth = 1280, kStartHeight = 860;
// The model is drawn again this long after the last request that may have changed it, so a run of
// tool calls costs one picture, not one per call.
constexpr auto kRedrawDelay = std::chrono::milliseconds(300);

// The host keeps working when the display goes away or refuses a request: its window is a view of the
// host, never a reason for it to end.
bool g_display_lost = false;
// Replaces Xlib's default handler, which ends the process on a refused request. Xlib ignores the
// returned value.
int ignore_error(Display*, XErrorEvent*) { return 0; }
// Runs when the connection breaks, in place of Xlib's exit of the process. Xlib calls then return
// to their callers, so code that goes on afterwards has to look at the flag, which is never
// cleared.
void display_lost(Display*, void*) { g_display_lost = true; }

// A document named "Bracket" adds " - [Bracket]" to the application name.
std::string title_for(const Host& host) {
  std::string t = Host::kApplicationName;
  if (const auto& doc = host.active_document()) t += " - [" + doc->name() + "]";
  return t;
}

// Bits of a colour channel in a pixel of the visual.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  // Splits a mask into position and largest value: 0xF800 gives shift 11 and max 31, 0xFF0000
  // gives shift 16 and max 255.
  explicit Channel(unsigned long mask) {
    // A zero mask has no set bit to stop the loop below; leaving max at 0 makes put() answer 0.
    if (!mask) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    max = mask;
  }
  // Scales 0..255 to 0..max with rounding. With max 31 and shift 11, 128 becomes (3968 + 127) /
  // 255 = 16, placed as 0x8000.
  unsigned long put(uint8_t v) const { return ((static_cast<unsigned long>(v) * max + 127) / 255) << shift; }
};

// Owns the connection, the three windows and the last picture. Each update() drains the events
// through handle(), then aligns title, mapping and picture with the host. draw_model() renders
// into image_ and paint() copies that to the workspace, so an uncovered window can be repainted
// without rendering. stale_ marks a picture that is out of date, viewable_ whether drawing is
// worthwhile.
class X11HostWindow final : public HostWindow {
 public:
  explicit X11HostWindow(Display* dpy) : dpy_(dpy) {
    int screen = DefaultScreen(dpy_);
    Window root = RootWindow(dpy_, screen);
    top_ = XCreateSimpleWindow(dpy_, root, kStartX, kStartY, kStartWidth, kStartHeight, 0, 0, 0xF0F0F0);
    ribbon_ = XCreateSimpleWindow(dpy_, top_, 0, 0, kStartWidth, kRibbonHeight, 0, 0, 0x2B579A);
    mdi_ = XCreateSimpleWindow(dpy_, top_, 0, kRibbonHeight, kStartWidth, kStartHeight - kRibbonHeight, 0, 0,
                               0xFFFFFF);
    set_class(top_, "kompas", "KOMPAS-3D");
    set_class(ribbon_, "ribbon", "ribbon");
    set_class(mdi_, "mdihost", "mdihost");
    // Xlib takes 32-bit property data as an array of longs, even where a long has 64 bits, so the
    // variable must be of that width.
    unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(dpy_, top_, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XSizeHints hints{};
    hints.flags = PPosition | PSize | PMinSize;
    hints.x = kStartX;
    hints.y = kStartY;
    hints.width = kStartWidth;
    hints.height = kStartHeight;
    hints.min_width = 400;
    // Asks the window manager for at least 145 + 260 = 405 pixels, which keeps 260 for the
    // workspace.
    hints.min_height = kRibbonHeight + 260;
    XSetWMNormalHints(dpy_, top_, &hints);
    wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    // Makes the close button arrive as a ClientMessage; without it a window manager would
    // typically cut the connection.
    XSetWMProtocols(dpy_, top_, &wm_delete_, 1);
    XSelectInput(dpy_, top_, StructureNotifyMask);
    XSelectInput(dpy_, mdi_, ExposureMask | StructureNotifyMask);
    // The children are mapped now but appear only once update() maps top_, which it does when the
    // host is visible.
    XMapWindow(dpy_, ribbon_);
    XMapWindow(dpy_, mdi_);
    width_ = kStartWidth;
    height_ = kStartHeight;
    XFlush(dpy_);
  }

  ~X11HostWindow() override {
    if (g_display_lost) return;  // Xlib cannot close a connection whose server is gone
    drop_image();
    // Destroys the ribbon and the workspace too, as they are its subwindows.
    XDestroyWindow(dpy_, top_);
    XCloseDisplay(dpy_);
  }

  // poll() skips negative descriptors, so a lost display no longer wakes the server.
  int fd() const override { return g_display_lost ? -1 : ConnectionNumber(dpy_); }

  void update(Host& host, bool served) override {
    if (g_display_lost) return;
    // XPending keeps XNextEvent from blocking the server's thread when the queue is empty. The
    // flag is tested again because the connection can break inside the loop.
    while (!g_display_lost && XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      handle(host, ev);
    }
    std::string title = title_for(host);
    if (title != title_) {
      title_ = title;
      // The title is set twice: as plain UTF-8 for window managers that read _NET_WM_NAME, and
      // below as the older WM_NAME.
      XChangeProperty(dpy_, top_, XInternAtom(dpy_, "_NET_WM_NAME", False), XInternAtom(dpy_, "UTF8_STRING", False),
                      8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                      static_cast<int>(title.size()));
      XTextProperty prop{};
      char* list[] = {title.data()};
      if (Xutf8TextListToTextProperty(dpy_, list, 1, XUTF8StringStyle, &prop) == Success) {
        XSetWMName(dpy_, top_, &prop);
        XFree(prop.value);
      }
    }
    if (host.visible() != shown_) {
      shown_ = host.visible();
      if (shown_)
        XMapWindow(dpy_, top_);
      else
        XWithdrawWindow(dpy_, top_, DefaultScreen(dpy_));
    }
    // Used only for comparison with drawn_doc_, which is never dereferenced.
    const model::Document* doc = host.active_document().get();
    if (served || doc != drawn_doc_) {
      stale_ = true;
      // Each round that served requests restarts the wait: with requests at 0, 200 and 400 ms the
      // picture is due at 700 ms.
      stale_since_ = Clock::now();
    }
    // A change of document skips the wait. While the window is not viewable stale_ stays set, and
    // the picture is made up for later.
    if (stale_ && viewable_ && (doc != drawn_doc_ || Clock::now() - stale_since_ >= kRedrawDelay)) {
      draw_model(host);
      paint();
    }
    // Xlib buffers its requests; without this they could sit unsent while the server waits in its
    // poll.
    if (!g_display_lost) XFlush(dpy_);
  }

 private:
  // XClassHint wants mutable strings, hence the copies; they need to live only until XSetClassHint
  // returns.
  void set_class(Window w, const char* name, const char* cls) {
    std::string n = name, c = cls;
    XClassHint hint{n.data(), c.data()};
    XSetClassHint(dpy_, w, &hint);
  }

  void handle(Host& host, const XEvent& ev) {
    switch (ev.type) {
      case ConfigureNotify:
        // Moves arrive as this event too; only a changed size needs new children sizes and a new
        // picture.
        if (ev.xconfigure.window == top_ &&
            (ev.xconfigure.width != width_ || ev.xconfigure.height != height_)) {
          width_ = ev.xconfigure.width;
          height_ = ev.xconfigure.height;
          XResizeWindow(dpy_, ribbon_, static_cast<unsigned>(width_), kRibbonHeight);
          XResizeWindow(dpy_, mdi_, static_cast<unsigned>(width_),
                        static_cast<unsigned>(std::max(1, height_ - kRibbonHeight)));
          stale_ = true;
          // Back-dated so that the delay has already passed and the new size is drawn in this same
          // update().
          stale_since_ = Clock::now() - kRedrawDelay;
        }
        break;
      case MapNotify:
        if (ev.xmap.window == top_) viewable_ = true;
        break;
      case UnmapNotify:
        if (ev.xunmap.window == top_) viewable_ = false;
        break;
      case Expose:
        // A count of 0 marks the last of a series of exposures. paint() copies the whole image, so
        // the single rectangles can be ignored.
        if (ev.xexpose.window == mdi_ && ev.xexpose.count == 0) {
          viewable_ = true;
          if (!image_ || stale_) draw_model(host);
          paint();
        }
        break;
      case ClientMessage:
        if (ev.xclient.window == top_ && static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) host.request_quit();
        break;
      default:
        break;
    }
  }

  void drop_image() {
    if (image_) XDestroyImage(image_);  // frees the pixels too
    image_ = nullptr;
  }

  // Renders the active model at the workspace's size into the image painted on "mdihost".
  void draw_model(Host& host) {
    // Cleared before the work, so a model that fails to render is not tried again every round,
    // only after a new reason to draw.
    stale_ = false;
    const auto& doc = host.active_document();
    drawn_doc_ = doc.get();
    int w = width_, h = std::max(1, height_ - kRibbonHeight);
    render::Picture pic;
    bool drawn = false;
    if (doc && doc->part()) {
      if (auto view = render::view_basis(doc->view().projection)) {
        render::PictureRequest r{*view, w, h, 1, !doc->view().hide_planes, !doc->view().hide_axes, {}};
        const model::PlacedContent content = model::placed_content(*doc);
        geometry::KernelBudget budget;  // a picture that overruns it is left blank
        drawn = geometry::run_guarded([&] { pic = render::render_model(geometry::placed_compound(content.bodies), r); }) &&
                !budget.exceeded();
      }
    }
    // Covers documents without a part, an unknown projection and failed or overrun rendering. The
    // size test also keeps the pixel loop below inside pic.rgb.
    if (!drawn || pic.width != w || pic.height != h) pic = render::blank_picture(w, h);
    Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
    int depth = DefaultDepth(dpy_, DefaultScreen(dpy_));
    drop_image();
    // Must come from malloc, as XDestroyImage releases it with free. At the starting size this is
    // 1280 * 715 * 4 = 3660800 bytes.
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
    if (!data) return;
    image_ = XCreateImage(dpy_, visual, static_cast<unsigned>(depth), ZPixmap, 0, data, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 32, 0);
    if (!image_) {
      std::free(data);
      return;
    }
    Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Three bytes per pixel, row by row: at width 1280, x = 2 and y = 1 start at byte 3846.
        const uint8_t* p = &pic.rgb[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
        XPutPixel(image_, x, y, red.put(p[0]) | green.put(p[1]) | blue.put(p[2]));
      }
  }

  void paint() {
    if (!image_) return;
    GC gc = DefaultGC(dpy_, DefaultScreen(dpy_));
    // Uses the image's own size, which can differ from the window's after a resize until the next
    // drawing.
    XPutImage(dpy_, mdi_, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
              static_cast<unsigned>(image_->height));
  }

  Display* dpy_;
  Window top_ = 0, ribbon_ = 0, mdi_ = 0;
  Atom wm_delete_ = 0;
  std::string title_;
  bool shown_ = false, viewable_ = false, stale_ = true;
  Clock::time_point stale_since_ = Clock::now();
  int width_ = 0, height_ = 0;
  const model::Document* drawn_doc_ = nullptr;
  XImage* image_ = nullptr;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::open_if_display() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  Display* dpy = XOpenDisplay(name);
  if (!dpy) return nullptr;
  // Installed before the window is built, so the constructor's requests are already covered. This
  // handler is process-wide; the next one belongs to this display.
  XSetErrorHandler(ignore_error);
  XSetIOErrorExitHandler(dpy, display_lost, nullptr);
  return std::make_unique<X11HostWindow>(dpy);
}

}  // namespace hostsim::window
