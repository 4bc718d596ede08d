// SPDX-License-Identifier: MIT
// The window calls over Xlib (winlayer.h says what each answers). Every call takes the shared
// connection under its lock and sets an error trap, so a window that disappears between two requests
// makes the call answer its failure result.
#include "winlayer/winlayer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "winlayer/batch_scan.h"
#include "winlayer/client_pid.h"
#include "winlayer/text_utf16.h"
#include "winlayer/x11_session.h"

namespace orvela::winlayer {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// One call's hold of the shared connection: its lock, the connection (null without a display) and the
// error trap over it.
class Call {
 public:
  Call() : guard_(x11::lock()), dpy(x11::display()) {
    if (dpy) trap_.emplace(dpy);
  }
  bool failed(bool sync = false) { return trap_ && trap_->failed(sync); }

 private:
  Guard guard_;

 public:
  Display* const dpy;

 private:
  std::optional<x11::ErrorTrap> trap_;
};

constexpr long kWithdrawnState = 0, kNormalState = 1, kIconicState = 3;

struct Atoms {
  Atom wm_state, net_wm_name, utf8_string, net_wm_pid, net_active_window;
};

Atoms& atoms(Display* dpy) {
  static Display* for_dpy = nullptr;
  static Atoms a{};
  if (for_dpy != dpy) {
    a.wm_state = XInternAtom(dpy, "WM_STATE", False);
    a.net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    a.utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
    a.net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    a.net_active_window = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    for_dpy = dpy;
  }
  return a;
}

// The state of WM_STATE, or nullopt when the window carries none (or is gone).
std::optional<long> wm_state(Display* dpy, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Atom a = atoms(dpy).wm_state;
  if (XGetWindowProperty(dpy, w, a, 0, 2, False, a, &type, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<long> state;
  if (type == a && format == 32 && count >= 1 && data) state = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return state;
}

// The children of w, bottom-most first; empty when w is gone.
std::vector<Window> children_of(Display* dpy, Window w, Window* parent = nullptr) {
  Window root_ret = 0, parent_ret = 0, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (!XQueryTree(dpy, w, &root_ret, &parent_ret, &kids, &n)) return out;
  out.assign(kids, kids + n);
  if (kids) XFree(kids);
  if (parent) *parent = parent_ret;
  return out;
}

std::optional<Window> parent_of(Display* dpy, Window w) {
  Window root_ret = 0, parent_ret = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root_ret, &parent_ret, &kids, &n)) return std::nullopt;
  if (kids) XFree(kids);
  return parent_ret;
}

// The first window at or below w (depth-first, top-most first) that carries WM_STATE: the client inside
// a window manager's frame.
Window find_client(Display* dpy, Window w, int depth = 0) {
  if (wm_state(dpy, w)) return w;
  if (depth > 4) return 0;
  auto kids = children_of(dpy, w);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Window c = find_client(dpy, *it, depth + 1)) return c;
  return 0;
}

// What the layer knows of one top-level window.
struct TopLevel {
  Window client = 0;  // the handle: the client, or the root child itself
  Window outer = 0;   // the child of the root that holds it (its frame, or itself)
  bool override_redirect = false;
  std::optional<long> state;  // WM_STATE
  int map_state = IsUnmapped;  // of the client
  std::optional<std::u16string> title;  // when the enumeration read it
};

bool toplevel_visible(const TopLevel& t) {
  if (t.state && (*t.state == kNormalState || *t.state == kIconicState)) return true;
  if (t.state) return false;
  return t.map_state != IsUnmapped;
}

// The enumeration under way on this thread: the callback's visibility questions about the windows it
// is handed are answered from what the enumeration already read (one enumeration, never across calls).
thread_local const std::map<Window, TopLevel>* t_enumerated = nullptr;

// The top-level windows, top-most first: in a few round trips when the batched scan runs, else one
// request after another.
std::vector<TopLevel> list_toplevels(Display* dpy) {
  std::vector<TopLevel> out;
  if (auto scanned = batch::scan_toplevels(dpy)) {
    for (auto& w : *scanned) {
      TopLevel t;
      t.client = w.client;
      t.outer = w.outer;
      t.override_redirect = w.override_redirect;
      t.state = w.state;
      t.map_state = w.map_state;
      t.title = std::move(w.title);
      out.push_back(std::move(t));
    }
    return out;
  }
  Window root = DefaultRootWindow(dpy);
  auto kids = children_of(dpy, root);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy, *it, &wa)) continue;
    if (wa.c_class == InputOnly) continue;
    TopLevel t;
    t.outer = *it;
    t.override_redirect = wa.override_redirect;
    if (wa.override_redirect) {
      t.client = *it;
      t.state = wm_state(dpy, *it);
      t.map_state = wa.map_state;
      out.push_back(t);
      continue;
    }
    Window client = find_client(dpy, *it);
    if (!client) continue;
    t.client = client;
    t.state = wm_state(dpy, client);
    if (client == *it) {
      t.map_state = wa.map_state;
    } else {
      XWindowAttributes ca;
      if (!XGetWindowAttributes(dpy, client, &ca)) continue;
      t.map_state = ca.map_state;
    }
    out.push_back(t);
  }
  return out;
}

// The top-level window that holds w (w itself when it is one); nullopt when w is gone or is the root.
// Also fills the chain of windows from w up to (not including) that top-level window.
std::optional<TopLevel> toplevel_of(Display* dpy, Window w, std::vector<Window>* below = nullptr) {
  if (t_enumerated) {
    auto it = t_enumerated->find(w);
    if (it != t_enumerated->end()) return it->second;
  }
  Window root = DefaultRootWindow(dpy);
  if (w == root) return std::nullopt;
  std::vector<Window> chain{w};
  for (;;) {
    auto p = parent_of(dpy, chain.back());
    if (!p || *p == 0) return std::nullopt;
    if (*p == root) break;
    chain.push_back(*p);
  }
  TopLevel t;
  t.outer = chain.back();
  XWindowAttributes oa;
  if (!XGetWindowAttributes(dpy, t.outer, &oa)) return std::nullopt;
  t.override_redirect = oa.override_redirect;
  size_t top = chain.size() - 1;
  if (!oa.override_redirect) {
    // The client is the highest window of the chain with WM_STATE; w may also be a frame above it.
    for (size_t i = chain.size(); i-- > 0;) {
      if (wm_state(dpy, chain[i])) {
        top = i;
        break;
      }
    }
    if (top == chain.size() - 1 && !wm_state(dpy, t.outer)) {
      if (Window c = find_client(dpy, t.outer); c && chain.size() == 1) {
        // w is a frame: the handle it stands for is its client.
        chain = {c};
        top = 0;
      }
    }
  }
  t.client = chain[top];
  t.state = wm_state(dpy, t.client);
  XWindowAttributes ca;
  if (!XGetWindowAttributes(dpy, t.client, &ca)) return std::nullopt;
  t.map_state = ca.map_state;
  if (below) below->assign(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(top));
  return t;
}

std::u16string title_of(Display* dpy, Window w) {
  const Atoms& a = atoms(dpy);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, a.net_wm_name, 0, 1 << 16, False, a.utf8_string, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    std::u16string t;
    if (type == a.utf8_string && format == 8)
      t = utf16_from_utf8(std::string_view(reinterpret_cast<char*>(data), count));
    XFree(data);
    if (type == a.utf8_string) return t;
  }
  XTextProperty prop{};
  if (!XGetWMName(dpy, w, &prop) || !prop.value) return {};
  std::string_view raw(reinterpret_cast<char*>(prop.value), prop.nitems);
  std::u16string t;
  if (prop.encoding == XA_STRING) {
    t = utf16_from_latin1(raw);
  } else if (prop.encoding == a.utf8_string) {
    t = utf16_from_utf8(raw);
  } else {
    char** list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &n) >= Success && list) {
      if (n > 0 && list[0]) t = utf16_from_utf8(list[0]);
      XFreeStringList(list);
    }
  }
  XFree(prop.value);
  return t;
}

// The title, from the enumeration under way when it read it.
std::u16string known_title(Display* dpy, Window w) {
  if (t_enumerated) {
    auto it = t_enumerated->find(w);
    if (it != t_enumerated->end() && it->second.title) return *it->second.title;
  }
  return title_of(dpy, w);
}

std::u16string class_of(Display* dpy, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(dpy, w, &hint)) return {};
  std::u16string c = hint.res_class ? utf16_from_utf8(hint.res_class) : std::u16string();
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return c;
}

bool is_window(Display* dpy, Window w) {
  XWindowAttributes wa;
  return w != 0 && XGetWindowAttributes(dpy, w, &wa);
}

// owned window -> its owner, as SetWindowLongPtrW(GWLP_HWNDPARENT) set it in this process.
std::map<Window, Window>& owners() {
  static std::map<Window, Window> m;
  return m;
}

// Places the owned window's outer window just above its owner's.
void stack_above(Display* dpy, const TopLevel& owned, const TopLevel& owner) {
  XWindowChanges ch{};
  ch.sibling = owner.outer;
  ch.stack_mode = Above;
  if (owned.override_redirect || owned.client == owned.outer) {
    XConfigureWindow(dpy, owned.outer, CWSibling | CWStackMode, &ch);
  } else {
    ch.sibling = owner.client;
    XReconfigureWMWindow(dpy, owned.client, DefaultScreen(dpy), CWSibling | CWStackMode, &ch);
  }
}

// The owner of a top-level client: as this process set it, else as its WM_TRANSIENT_FOR names it
// (another process of the panel set it); 0 for none.
Window owner_of(Display* dpy, Window client) {
  if (auto it = owners().find(client); it != owners().end()) return it->second;
  Window owner = 0;
  return XGetTransientForHint(dpy, client, &owner) ? owner : 0;
}

// The highest window of the owner's band other than `except`: the owner itself, or the top-most of the
// shown windows it owns that lie directly above it (unshown windows between do not count); nullopt when
// the owner is not a top-level window.
std::optional<TopLevel> band_top(Display* dpy, Window owner, Window except) {
  std::vector<TopLevel> tops = list_toplevels(dpy);
  auto at = std::find_if(tops.begin(), tops.end(), [&](const TopLevel& t) { return t.client == owner; });
  if (at == tops.end()) return std::nullopt;
  size_t top = static_cast<size_t>(at - tops.begin());
  for (size_t i = top; i-- > 0;) {
    const TopLevel& t = tops[i];
    if (t.map_state != IsViewable || t.client == except) continue;
    if (owner_of(dpy, t.client) != owner) break;
    top = i;
  }
  return tops[top];
}

// Whether the enumerated window tops[i] is shown on the screen (an unmapped window covers nothing).
bool shown(const TopLevel& t) { return t.map_state == IsViewable; }

// Restacks every shown owned window that does not lie in its owner's band: the owner's shown owned
// windows directly above it, with no other shown window between. An owned window below its owner, one
// raised to the top of the stack (the toolkit's raise of an unmanaged window does that) and one with a
// window of another kind slid in between (a dialog the window manager placed above the owner) all go
// back to the top of the band, so whatever else lies above the owner stays above its owned windows.
// Forgets owners and owned windows that are gone. True when it restacked one.
bool keep_owned_above(Display* dpy, const std::vector<TopLevel>& tops) {
  auto& m = owners();
  bool moved = false;
  if (m.empty()) return false;
  std::map<Window, size_t> rank;  // 0 = top-most
  for (size_t i = 0; i < tops.size(); ++i) rank[tops[i].client] = i;
  auto in_band = [&](size_t owned, size_t owner, Window owner_client) {
    if (owned > owner) return false;
    for (size_t i = owned + 1; i < owner; ++i) {
      if (!shown(tops[i])) continue;
      auto o = m.find(tops[i].client);
      if (o == m.end() || o->second != owner_client) return false;
    }
    return true;
  };
  for (auto it = m.begin(); it != m.end();) {
    auto a = rank.find(it->first), b = rank.find(it->second);
    if (a == rank.end() || b == rank.end()) {
      if (!is_window(dpy, it->first) || !is_window(dpy, it->second)) {
        it = m.erase(it);
        continue;
      }
    } else if (shown(tops[a->second]) && !in_band(a->second, b->second, it->second)) {
      x11::ErrorTrap trap(dpy);
      const std::optional<TopLevel> top = band_top(dpy, it->second, it->first);
      stack_above(dpy, tops[a->second], top ? *top : tops[b->second]);
      moved = true;
    }
    ++it;
  }
  return moved;
}

}  // namespace

bool display_present() {
  Guard g(x11::lock());
  return x11::display() != nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
  Guard g(x11::lock());
  Display* dpy = x11::display();
  if (!dpy || !proc) return 0;
  std::vector<TopLevel> tops;
  bool restacked = false;
  {
    x11::ErrorTrap trap(dpy);
    tops = list_toplevels(dpy);
    restacked = keep_owned_above(dpy, tops);
  }
  if (restacked) {
    // The restacking changed the order: the callback sees the windows as they now lie.
    x11::ErrorTrap trap(dpy);
    tops = list_toplevels(dpy);
  }
  std::map<Window, TopLevel> known;
  for (const auto& t : tops) known[t.client] = t;
  const auto* outer = t_enumerated;
  t_enumerated = &known;
  for (const auto& t : tops) {
    if (!proc(t.client, lparam)) break;
  }
  t_enumerated = outer;
  return 1;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
  Guard g(x11::lock());
  Display* dpy = x11::display();
  if (!dpy || !proc || !parent) return 0;
  std::vector<Window> order;
  {
    x11::ErrorTrap trap(dpy);
    if (!is_window(dpy, parent)) return 0;
    // Pre-order, top-most sibling first, as Windows walks the children of children.
    std::vector<Window> stack;
    auto kids = children_of(dpy, parent);
    for (Window k : kids) stack.push_back(k);  // bottom-most pushed first, so the top-most pops first
    while (!stack.empty()) {
      Window w = stack.back();
      stack.pop_back();
      order.push_back(w);
      for (Window k : children_of(dpy, w)) stack.push_back(k);
    }
  }
  for (Window w : order)
    if (!proc(w, lparam)) break;
  return 1;
}

HWND FindWindowW(const WCHAR* class_name, const WCHAR* window_name) {
  struct Search {
    std::u16string cls, title;
    bool by_class, by_title;
    HWND found = 0;
  } s{class_name ? std::u16string(class_name) : u"", window_name ? std::u16string(window_name) : u"",
      class_name != nullptr, window_name != nullptr};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        Display* dpy = x11::display();
        x11::ErrorTrap trap(dpy);
        if (s->by_title && known_title(dpy, h) != s->title) return 1;
        if (s->by_class && class_of(dpy, h) != s->cls) return 1;
        if (trap.failed()) return 1;
        s->found = h;
        return 0;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

BOOL IsWindow(HWND hwnd) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  return is_window(dpy, hwnd) ? 1 : 0;
}

BOOL IsWindowVisible(HWND hwnd) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  std::vector<Window> below;
  auto t = toplevel_of(dpy, hwnd, &below);
  if (!t || !toplevel_visible(*t)) return 0;
  for (Window w : below) {
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy, w, &wa) || wa.map_state == IsUnmapped) return 0;
  }
  return call.failed() ? 0 : 1;
}

BOOL IsIconic(HWND hwnd) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  auto t = toplevel_of(dpy, hwnd);
  return t && t->client == hwnd && t->state && *t->state == kIconicState ? 1 : 0;
}

int GetWindowTextLengthW(HWND hwnd) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  auto t = known_title(dpy, hwnd);
  return call.failed() ? 0 : static_cast<int>(t.size());
}

int GetWindowTextW(HWND hwnd, WCHAR* buffer, int max_count) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return copy_to_buffer(u"", buffer, max_count);
  auto t = known_title(dpy, hwnd);
  return copy_to_buffer(call.failed() ? u"" : t, buffer, max_count);
}

int GetClassNameW(HWND hwnd, WCHAR* buffer, int max_count) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  auto c = class_of(dpy, hwnd);
  if (call.failed() || c.empty()) return 0;
  return copy_to_buffer(c, buffer, max_count);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd || !rect) return 0;
  Window measured = hwnd;
  if (auto t = toplevel_of(dpy, hwnd); t && t->client == hwnd) measured = t->outer;
  XWindowAttributes wa;
  if (!XGetWindowAttributes(dpy, measured, &wa)) return 0;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(dpy, measured, DefaultRootWindow(dpy), -wa.border_width, -wa.border_width, &x,
                             &y, &child))
    return 0;
  if (call.failed()) return 0;
  *rect = RECT{x, y, x + wa.width + 2 * wa.border_width, y + wa.height + 2 * wa.border_width};
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd || !rect) return 0;
  XWindowAttributes wa;
  if (!XGetWindowAttributes(dpy, hwnd, &wa) || call.failed()) return 0;
  *rect = RECT{0, 0, wa.width, wa.height};
  return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd || !point) return 0;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(dpy, hwnd, DefaultRootWindow(dpy), static_cast<int>(point->x),
                             static_cast<int>(point->y), &x, &y, &child) ||
      call.failed())
    return 0;
  *point = POINT{x, y};
  return 1;
}

HWND GetParent(HWND hwnd) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  auto t = toplevel_of(dpy, hwnd);
  if (!t) return 0;
  if (t->client == hwnd || t->outer == hwnd) {
    if (auto it = owners().find(hwnd); it != owners().end()) return it->second;
    Window owner = 0;
    if (XGetTransientForHint(dpy, hwnd, &owner) && !call.failed() && owner != DefaultRootWindow(dpy))
      return owner;
    return 0;
  }
  auto p = parent_of(dpy, hwnd);
  return p && !call.failed() ? *p : 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  if (index != GWLP_HWNDPARENT) return 0;
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  auto& m = owners();
  Window previous = 0;
  if (auto it = m.find(hwnd); it != m.end()) previous = it->second;
  Window owner = static_cast<Window>(value);
  auto owned_top = toplevel_of(dpy, hwnd);
  if (!owned_top) return 0;
  if (!owner) {
    m.erase(hwnd);
    XDeleteProperty(dpy, hwnd, XA_WM_TRANSIENT_FOR);
    return static_cast<LONG_PTR>(previous);
  }
  auto owner_top = toplevel_of(dpy, owner);
  if (!owner_top) return 0;
  m[hwnd] = owner_top->client;
  XSetTransientForHint(dpy, hwnd, owner_top->client);
  stack_above(dpy, *owned_top, *owner_top);
  XFlush(dpy);
  return static_cast<LONG_PTR>(previous);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  BOOL was_visible = IsWindowVisible(hwnd);
  auto t = toplevel_of(dpy, hwnd);
  if (!t) return 0;
  bool toplevel = t->client == hwnd;
  bool managed = toplevel && !t->override_redirect;
  switch (cmd) {
    case SW_HIDE:
      if (managed)
        XWithdrawWindow(dpy, hwnd, DefaultScreen(dpy));
      else
        XUnmapWindow(dpy, hwnd);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (managed)
        XIconifyWindow(dpy, hwnd, DefaultScreen(dpy));
      else
        XUnmapWindow(dpy, hwnd);
      break;
    default:
      // Mapping an iconic window asks its window manager to restore it.
      XMapWindow(dpy, hwnd);
      break;
  }
  XFlush(dpy);
  return was_visible;
}

BOOL SetForegroundWindow(HWND hwnd) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  auto t = toplevel_of(dpy, hwnd);
  if (!t || t->map_state != IsViewable) return 0;
  Window root = DefaultRootWindow(dpy);
  if (!t->override_redirect && t->state) {
    // A managed window is activated by its window manager, which raises it and gives it the focus.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = t->client;
    ev.xclient.message_type = atoms(dpy).net_active_window;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // a request of a pager: honoured without a user time
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }
  // An unmanaged owned window comes forward to the top of its owner's band (fact 5), not above
  // everything: a dialog that lies above the band stays above it.
  std::optional<TopLevel> below;
  if (t->override_redirect) {
    Window owner = owner_of(dpy, t->client);
    if (owner && owner != root) below = band_top(dpy, owner, t->client);
  }
  if (below)
    stack_above(dpy, *t, *below);
  else
    XRaiseWindow(dpy, t->outer);
  XSetInputFocus(dpy, t->client, RevertToParent, CurrentTime);
  return call.failed(/*sync=*/true) ? 0 : 1;
}

HWND GetForegroundWindow() {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  auto t = toplevel_of(dpy, focus);
  return t && !call.failed() ? t->client : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !hwnd) return 0;
  auto read_pid = [&](Window w) -> DWORD {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    DWORD pid = 0;
    if (XGetWindowProperty(dpy, w, atoms(dpy).net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      if (type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<DWORD>(reinterpret_cast<unsigned long*>(data)[0]);
      XFree(data);
    }
    return pid;
  };
  DWORD pid = read_pid(hwnd);
  if (!pid)
    if (auto t = toplevel_of(dpy, hwnd); t && t->client != hwnd) pid = read_pid(t->client);
  // A window that names no process (Tk sets no _NET_WM_PID): the server knows who made it.
  if (!pid) pid = static_cast<DWORD>(x11::client_pid(dpy, hwnd));
  if (call.failed()) pid = 0;
  if (process_id && pid) *process_id = pid;
  return pid;
}

BOOL GetCursorPos(POINT* point) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy || !point) return 0;
  Window root_ret = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root_ret, &child, &rx, &ry, &wx, &wy, &mask) ||
      call.failed())
    return 0;
  *point = POINT{rx, ry};
  return 1;
}

std::int16_t GetAsyncKeyState(int vk) {
  Call call;
  Display* dpy = call.dpy;
  if (!dpy) return 0;
  constexpr std::int16_t kDown = static_cast<std::int16_t>(0x8000);
  unsigned button_mask = vk == VK_LBUTTON ? Button1Mask : vk == VK_MBUTTON ? Button2Mask
                       : vk == VK_RBUTTON ? Button3Mask : 0;
  if (button_mask) {
    Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
    return (mask & button_mask) && !call.failed() ? kDown : 0;
  }
  char keys[32] = {};
  XQueryKeymap(dpy, keys);
  if (call.failed()) return 0;
  for (unsigned kc = 8; kc < 256; ++kc)
    if ((keys[kc / 8] >> (kc % 8)) & 1)
      if (virtual_key_from_keycode(kc) == vk) return kDown;
  return 0;
}

}  // namespace orvela::winlayer
