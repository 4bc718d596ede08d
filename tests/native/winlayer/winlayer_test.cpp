// SPDX-License-Identifier: MIT
// The window layer against a real X server with a window manager: what the panel's host search, its
// workspace search, its placement, ownership and single-instance test read, on windows made here.
// GoogleTest first: Xlib's macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "winlayer/text_utf16.h"
#include "winlayer/winlayer.h"
#include "x_display.h"

namespace wl = orvela::winlayer;
using winlayer_test::test_display;
using winlayer_test::wait_until;

namespace {

// Runs the window layer against real windows that the tests create over their own X connection.
// The fixture starts or reuses the shared display and skips the test when there is none. Its
// helpers synchronise with the server before returning, so the layer can find a window as soon as
// a helper hands it over. Work done by the window manager finishes later and is polled for with
// wait_until. Teardown destroys the recorded top-level windows.
class WinLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!winlayer_test::start_display(&why)) GTEST_SKIP() << why;
    dpy_ = test_display();
  }
  void TearDown() override {
    for (Window w : made_) XDestroyWindow(dpy_, w);
    // Teardown also runs after a skip in SetUp, when dpy_ is still null and made_ is empty.
    if (dpy_) XSync(dpy_, False);
  }

  // A top-level window titled (UTF-8) `title`, of class `cls`; override-redirect ones bypass the window
  // manager as the panel's borderless windows do.
  Window make_window(const std::string& title, const std::string& cls, bool override_redirect, int x = 100,
                     int y = 100, unsigned w = 400, unsigned h = 300, bool map = true) {
    XSetWindowAttributes a{};
    a.override_redirect = override_redirect;
    a.background_pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
    // The value mask names the only two attributes the server takes from the structure; the rest
    // keep their defaults.
    Window win = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    set_title(win, title);
    set_class(win, cls);
    // Xlib takes format 32 property data as an array of long, even where a long has 64 bits, so
    // the pid is widened before its address is passed.
    unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(dpy_, win, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (!override_redirect) {
      // Where it was asked to stand, not where the window manager would put it.
      XSizeHints hints{};
      hints.flags = USPosition | USSize;
      hints.x = x;
      hints.y = y;
      hints.width = static_cast<int>(w);
      hints.height = static_cast<int>(h);
      XSetWMNormalHints(dpy_, win, &hints);
    }
    // Mapping comes after the title, class and size hints, because the window manager reads them
    // when it takes the window over.
    if (map) XMapWindow(dpy_, win);
    made_.push_back(win);
    XSync(dpy_, False);
    // The server maps an override-redirect window at once, so the sync is enough. A managed one is
    // mapped by the window manager in its own time and has to be waited for.
    if (map && !override_redirect) wait_until([&] { return wl::IsWindowVisible(win) != 0; });
    return win;
  }
  // Children are not recorded in made_: the server destroys them together with their parent.
  Window make_child(Window parent, const std::string& cls, int x, int y, unsigned w, unsigned h, bool map = true) {
    Window c = XCreateSimpleWindow(dpy_, parent, x, y, w, h, 0, 0, 0);
    set_class(c, cls);
    if (map) XMapWindow(dpy_, c);
    XSync(dpy_, False);
    return c;
  }
  void set_title(Window w, const std::string& title) {
    // The length is in bytes, not characters. An empty title still leaves the property in place,
    // with no items in it.
    XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False), XInternAtom(dpy_, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  }
  void set_class(Window w, const std::string& cls) {
    // XClassHint wants writable pointers, hence the copy. The same text serves as instance name
    // and as class name.
    std::string name = cls;
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(dpy_, w, &hint);
  }

  std::vector<wl::HWND> toplevels() {
    std::vector<wl::HWND> out;
    // The callback is a plain function without captures, so the vector travels through the LPARAM.
    // Returning 1 keeps the enumeration going, and the order of the handles is kept.
    wl::EnumWindows([](wl::HWND h, wl::LPARAM lp) -> wl::BOOL {
      reinterpret_cast<std::vector<wl::HWND>*>(lp)->push_back(h);
      return 1;
    }, reinterpret_cast<wl::LPARAM>(&out));
    return out;
  }
  // A smaller index means higher in the stack. An absent window gives -1, which would compare as
  // above everything, so presence has to be checked before positions are compared.
  static long position(const std::vector<wl::HWND>& v, wl::HWND h) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == h) return static_cast<long>(i);
    return -1;
  }

  Display* dpy_ = nullptr;
  std::vector<Window> made_;
};

std::u16string text_of(wl::HWND h) {
  // The length leaves out the terminator, so the buffer gets one unit more. The count of copied
  // units leaves it out too, and the resize drops it again; an empty title passes through a buffer
  // of one.
  int n = wl::GetWindowTextLengthW(h);
  std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
  int got = wl::GetWindowTextW(h, buf.data(), n + 1);
  buf.resize(static_cast<size_t>(got));
  return buf;
}

std::u16string class_name(wl::HWND h) {
  char16_t buf[64];
  int n = wl::GetClassNameW(h, buf, 64);
  return std::u16string(buf, static_cast<size_t>(n));
}

TEST_F(WinLayer, NoDisplayAnswersTheFailureResults) {
  // Copied before the variable is removed, since the pointer from getenv need not outlive that.
  std::string saved = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(wl::display_present());
  EXPECT_EQ(wl::EnumWindows([](wl::HWND, wl::LPARAM) -> wl::BOOL { return 1; }, 0), 0);
  EXPECT_EQ(wl::FindWindowW(nullptr, u"КОМПАС-3D"), 0u);
  // The distinct starting values show that a failed call leaves the caller's structure untouched.
  wl::RECT r{1, 2, 3, 4};
  EXPECT_EQ(wl::GetWindowRect(42, &r), 0);
  EXPECT_EQ(r.left, 1);
  wl::POINT p{5, 6};
  EXPECT_EQ(wl::GetCursorPos(&p), 0);
  EXPECT_EQ(wl::GetAsyncKeyState(wl::VK_LBUTTON), 0);
  EXPECT_EQ(wl::MessageBoxW(0, u"текст", u"заголовок", wl::MB_ICONINFORMATION), 0);
  // The evdev key map stands in for the display's.
  EXPECT_EQ(wl::virtual_key_from_keycode(55), 'V');
  ::setenv("DISPLAY", saved.c_str(), 1);
  // With the variable back, the layer must find the display again; the earlier failures may not
  // stick.
  EXPECT_TRUE(wl::display_present());
}

TEST_F(WinLayer, EnumerationFindsManagedAndUnmanagedWindowsTopMostFirst) {
  Window managed = make_window("КОМПАС-3D - [Деталь1]", "kompas", false);
  Window hidden_or = make_window("КОМПАС-3D × ZO-Zivizu", "OrvelaPanel", true, 10, 10, 40, 40, /*map=*/false);
  Window shown_or = make_window("плавающее", "OrvelaPanel", true, 500, 500, 50, 50);
  auto tops = toplevels();
  // The client inside openbox's frame is the handle, not the frame.
  ASSERT_GE(position(tops, managed), 0);
  ASSERT_GE(position(tops, hidden_or), 0);
  ASSERT_GE(position(tops, shown_or), 0);
  EXPECT_LT(position(tops, shown_or), position(tops, hidden_or));  // the later one lies above
  // Stacking does not depend on mapping: the hidden window still has a place among the root's
  // children and can be raised above the shown one.
  XRaiseWindow(dpy_, hidden_or);
  XSync(dpy_, False);
  tops = toplevels();
  EXPECT_LT(position(tops, hidden_or), position(tops, shown_or));

  EXPECT_TRUE(wl::IsWindowVisible(managed));
  EXPECT_FALSE(wl::IsWindowVisible(hidden_or));  // withdrawn, found all the same
  EXPECT_TRUE(wl::IsWindowVisible(shown_or));
  EXPECT_EQ(wl::FindWindowW(nullptr, u"КОМПАС-3D × ZO-Zivizu"), hidden_or);
  EXPECT_EQ(wl::FindWindowW(u"OrvelaPanel", u"КОМПАС-3D × ZO-Zivizu"), hidden_or);
  // Class and title must both match. Here the title fits hidden_or, but its class is OrvelaPanel.
  EXPECT_EQ(wl::FindWindowW(u"kompas", u"КОМПАС-3D × ZO-Zivizu"), 0u);
  EXPECT_EQ(wl::FindWindowW(nullptr, u"КОМПАС-3D × ZO-Zivizu "), 0u);  // exact titles only
  EXPECT_EQ(class_name(managed), u"kompas");
  wl::DWORD pid = 0;
  EXPECT_EQ(wl::GetWindowThreadProcessId(managed, &pid), static_cast<wl::DWORD>(::getpid()));
  EXPECT_EQ(pid, static_cast<wl::DWORD>(::getpid()));
}

// One title as it is written to the window property, and the UTF-16 text the layer must give back
// for it.
struct TitleCase {
  std::string utf8;
  std::u16string utf16;
};

class Titles : public WinLayer, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, LengthsAreUtf16UnitsAndCopiesAreCutAtTheBuffer) {
  const auto& c = GetParam();
  Window w = make_window(c.utf8, "t", true, 0, 0, 20, 20);
  // For the emoji title this is 9 units: six letters, a space and two surrogates, against 17 bytes
  // in UTF-8.
  EXPECT_EQ(wl::GetWindowTextLengthW(w), static_cast<int>(c.utf16.size()));
  EXPECT_EQ(text_of(w), c.utf16);
  char16_t small[3] = {u'x', u'x', u'x'};
  int n = wl::GetWindowTextW(w, small, 3);
  // One of the three units is kept for the terminator, so at most two are copied: the first title
  // gives 2, the empty one 0.
  EXPECT_EQ(n, static_cast<int>(std::min<size_t>(2, c.utf16.size())));
  EXPECT_EQ(small[n], u'\0');
}

// The byte 0xFF can't occur in valid UTF-8, so it must come back as a single replacement character
// while the text around it survives.
INSTANTIATE_TEST_SUITE_P(Texts, Titles, ::testing::Values(
    TitleCase{"КОМПАС-3D", u"КОМПАС-3D"},
    TitleCase{"", u""},
    TitleCase{"деталь 😀", u"деталь 😀"},                 // a surrogate pair counts two
    TitleCase{"bad \xff byte", u"bad \uFFFD byte"}));

TEST_F(WinLayer, TitleFromPlainWmName) {
  Window w = make_window("", "t", true, 0, 0, 20, 20);
  // make_window writes this property even for an empty title, so it has to be deleted before the
  // layer can fall back to WM_NAME. XStoreName stores Latin-1 text, where 0xE9 is é.
  XDeleteProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False));
  XStoreName(dpy_, w, "Latin \xe9");
  XSync(dpy_, False);
  EXPECT_EQ(text_of(w), u"Latin é");
}

TEST_F(WinLayer, DescendantsRectanglesAndClientArea) {
  Window host = make_window("КОМПАС-3D", "kompas", false, 200, 150, 800, 600);
  Window ribbon = make_child(host, "ribbon", 0, 0, 800, 145);
  Window hidden_parent = make_child(host, "frame", 0, 145, 800, 455, /*map=*/false);
  Window hidden_mdi = make_child(hidden_parent, "mdihost", 0, 0, 700, 400);
  Window mdi = make_child(host, "mdihost", 20, 160, 700, 400);
  std::vector<wl::HWND> kids;
  wl::EnumChildWindows(host, [](wl::HWND h, wl::LPARAM lp) -> wl::BOOL {
    reinterpret_cast<std::vector<wl::HWND>*>(lp)->push_back(h);
    return 1;
  }, reinterpret_cast<wl::LPARAM>(&kids));
  // Siblings come top-most first, and a window comes before its own descendants. mdi was created
  // last and leads; hidden_parent is followed by its child, and ribbon lies at the bottom.
  EXPECT_EQ(kids, (std::vector<wl::HWND>{mdi, hidden_parent, hidden_mdi, ribbon}));
  EXPECT_TRUE(wl::IsWindowVisible(mdi));
  // It is mapped itself, so its own map state is not enough: an unmapped ancestor hides it as
  // well.
  EXPECT_FALSE(wl::IsWindowVisible(hidden_mdi));  // inside a hidden parent
  EXPECT_FALSE(wl::IsWindowVisible(hidden_parent));

  // The window manager put its frame where the window asked to be; the client lies inside it.
  wl::POINT origin{0, 0};
  ASSERT_TRUE(wl::ClientToScreen(host, &origin));
  wl::POINT inner{10, 20};
  ASSERT_TRUE(wl::ClientToScreen(host, &inner));
  EXPECT_EQ(inner.x, origin.x + 10);
  EXPECT_EQ(inner.y, origin.y + 20);
  wl::RECT r;
  ASSERT_TRUE(wl::GetWindowRect(mdi, &r));
  // The child stands at (20, 160) inside the host's client area, so its screen position is that
  // offset added to the client origin, not to the frame's corner.
  EXPECT_EQ(r.left, origin.x + 20);
  EXPECT_EQ(r.top, origin.y + 160);
  EXPECT_EQ(r.right - r.left, 700);
  EXPECT_EQ(r.bottom - r.top, 400);
  wl::RECT outer;
  ASSERT_TRUE(wl::GetWindowRect(host, &outer));  // the frame's, its title bar included
  // The side borders may have no width, so equality is allowed there; the title bar must put the
  // top strictly higher than the client.
  EXPECT_LE(outer.left, origin.x);
  EXPECT_LT(outer.top, origin.y);
  EXPECT_GE(outer.right, origin.x + 800);
  EXPECT_GE(outer.bottom, origin.y + 600);
  wl::RECT client;
  ASSERT_TRUE(wl::GetClientRect(host, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  EXPECT_EQ(wl::GetParent(mdi), host);
  EXPECT_EQ(wl::GetParent(host), 0u);  // no owner
}

TEST_F(WinLayer, MinimisedWindowStaysVisibleAndIsIconic) {
  Window host = make_window("КОМПАС-3D", "kompas", false);
  Window mdi = make_child(host, "mdihost", 0, 0, 300, 250);
  EXPECT_FALSE(wl::IsIconic(host));
  wl::ShowWindow(host, wl::SW_MINIMIZE);
  ASSERT_TRUE(wait_until([&] { return wl::IsIconic(host) != 0; }));
  // A minimised window still counts as visible, so callers need IsIconic to tell the two states
  // apart. The child does not report its host's iconic state as its own.
  EXPECT_TRUE(wl::IsWindowVisible(host));
  EXPECT_FALSE(wl::IsIconic(mdi));
  // The result tells whether the window was visible before the call, and a minimised one was, so 1
  // is expected.
  EXPECT_EQ(wl::ShowWindow(host, wl::SW_RESTORE), 1);
  ASSERT_TRUE(wait_until([&] { return wl::IsIconic(host) == 0; }));
  wl::ShowWindow(host, wl::SW_HIDE);
  ASSERT_TRUE(wait_until([&] { return wl::IsWindowVisible(host) == 0; }));
}

TEST_F(WinLayer, VanishedWindowAnswersTheFailureResult) {
  Window w = make_window("уходит", "t", true, 0, 0, 30, 30);
  Window child = make_child(w, "mdihost", 0, 0, 10, 10);
  // The last entry is w, as children are not recorded. Left in the list, it would be destroyed a
  // second time in TearDown, and Xlib's default handler ends the process on such an error.
  made_.pop_back();
  XDestroyWindow(dpy_, w);
  // The server must have carried out the destruction before the layer asks about the window on
  // another connection.
  XSync(dpy_, False);
  EXPECT_FALSE(wl::IsWindow(w));
  EXPECT_FALSE(wl::IsWindowVisible(w));
  EXPECT_FALSE(wl::IsWindowVisible(child));
  EXPECT_EQ(wl::GetWindowTextLengthW(w), 0);
  char16_t buf[8] = {u'x'};
  EXPECT_EQ(wl::GetWindowTextW(w, buf, 8), 0);
  // Unlike the rectangle below, the text buffer is written on failure: it becomes an empty string.
  EXPECT_EQ(buf[0], u'\0');
  EXPECT_EQ(wl::GetClassNameW(child, buf, 8), 0);
  wl::RECT r{7, 7, 7, 7};
  EXPECT_FALSE(wl::GetWindowRect(w, &r));
  EXPECT_EQ(r.left, 7);
  wl::POINT p{1, 1};
  EXPECT_FALSE(wl::ClientToScreen(w, &p));
  EXPECT_EQ(wl::GetParent(child), 0u);
  EXPECT_EQ(wl::SetWindowLongPtrW(w, wl::GWLP_HWNDPARENT, 5), 0);
  EXPECT_FALSE(wl::SetForegroundWindow(w));
  EXPECT_EQ(wl::GetWindowThreadProcessId(w, nullptr), 0u);
  EXPECT_EQ(wl::ShowWindow(w, wl::SW_SHOW), 0);
  EXPECT_EQ(wl::EnumChildWindows(w, [](wl::HWND, wl::LPARAM) -> wl::BOOL { return 1; }, 0), 0);
  // The layer is still usable afterwards.
  EXPECT_TRUE(wl::display_present());
  EXPECT_GT(toplevels().size(), 0u);
}

TEST_F(WinLayer, OwnedWindowStaysAboveItsOwnerWhenTheOwnerIsRaised) {
  Window owner = make_window("КОМПАС-3D", "kompas", false, 100, 100, 600, 400);
  Window owned = make_window("КОМПАС-3D × ZO-Zivizu", "OrvelaPanel", true, 120, 300, 40, 60);
  Window other = make_window("другое", "x", false, 150, 150, 300, 300);
  // The result is the previous owner, and 0 here means there was none.
  EXPECT_EQ(wl::SetWindowLongPtrW(owned, wl::GWLP_HWNDPARENT, static_cast<wl::LONG_PTR>(owner)), 0);
  EXPECT_EQ(wl::GetParent(owned), owner);
  auto tops = toplevels();
  EXPECT_LT(position(tops, owned), position(tops, owner));
  // The owner raised above everything: the next enumeration puts the owned window back above it.
  wl::SetForegroundWindow(owner);
  // The stacking as the server holds it, top-most first, by the root's children (frames included).
  auto raw = [&] {
    Window r, p, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(dpy_, DefaultRootWindow(dpy_), &r, &p, &kids, &n);
    std::vector<wl::HWND> v(kids, kids + n);
    XFree(kids);
    return std::vector<wl::HWND>(v.rbegin(), v.rend());
  };
  // Climbs to the ancestor that is a direct child of the root. A managed window sits inside a
  // frame, and only the frame can be found in the raw order.
  auto frame_of = [&](Window w) {
    Window r, p = w, *kids = nullptr;
    unsigned n = 0;
    for (Window cur = w;; cur = p) {
      XQueryTree(dpy_, cur, &r, &p, &kids, &n);
      if (kids) XFree(kids);
      if (p == DefaultRootWindow(dpy_)) return cur;
    }
  };
  ASSERT_TRUE(wait_until([&] { return position(raw(), frame_of(owner)) < position(raw(), frame_of(other)); }));
  EXPECT_GT(position(raw(), owned), position(raw(), frame_of(owner)));  // the raise covered it
  tops = toplevels();
  // The raw order has changed too, so the enumeration really restacked the windows and did not
  // merely sort its answer.
  EXPECT_LT(position(raw(), owned), position(raw(), frame_of(owner)));
  EXPECT_LT(position(tops, owned), position(tops, owner));
  // Clearing the owner returns the one that was set before.
  EXPECT_EQ(wl::SetWindowLongPtrW(owned, wl::GWLP_HWNDPARENT, 0), static_cast<wl::LONG_PTR>(owner));
  EXPECT_EQ(wl::SetWindowLongPtrW(owned, -20, 1), 0);  // no other index is known
}

TEST_F(WinLayer, ForegroundOfAnUnmanagedWindowTakesTheFocus) {
  Window panel = make_window("КОМПАС-3D × ZU-Dizozivor (MCP)", "OrvelaPanel", true, 300, 300, 200, 200);
  ASSERT_TRUE(wl::SetForegroundWindow(panel));
  EXPECT_EQ(wl::GetForegroundWindow(), panel);
  Window unmapped = make_window("скрытое", "OrvelaPanel", true, 0, 0, 20, 20, false);
  // X refuses the input focus to a window that is not viewable, so the call has to report failure.
  EXPECT_FALSE(wl::SetForegroundWindow(unmapped));
}

TEST_F(WinLayer, CursorAndButtons) {
  // With no source window and the root as destination, the coordinates are absolute screen
  // positions.
  XWarpPointer(dpy_, None, DefaultRootWindow(dpy_), 0, 0, 0, 0, 321, 234);
  XSync(dpy_, False);
  wl::POINT p;
  ASSERT_TRUE(wl::GetCursorPos(&p));
  EXPECT_EQ(p.x, 321);
  EXPECT_EQ(p.y, 234);
  // The high bit tells that the button is down now; the other bits are not tested.
  EXPECT_EQ(wl::GetAsyncKeyState(wl::VK_LBUTTON) & 0x8000, 0);
}

TEST_F(WinLayer, MessageBoxHasItsOwnClassAndClosesWithOk) {
  // The call blocks until the box is closed, so it runs on its own thread while this one finds the
  // box and closes it.
  auto shown = std::async(std::launch::async, [] {
    return wl::MessageBoxW(0, u"Не удалось запустить ИИ-панель Vantrel MCP.\nКоманда: x", u"ZU-Dizozivor КОМПАС-3D (MCP)",
                           wl::MB_ICONERROR | wl::MB_OK);
  });
  wl::HWND box = 0;
  ASSERT_TRUE(wait_until([&] { return (box = wl::FindWindowW(nullptr, u"ZU-Dizozivor КОМПАС-3D (MCP)")) != 0; }));
  EXPECT_EQ(class_name(box), u"OrvelaMessageBox");
  wl::DWORD pid = 0;
  wl::GetWindowThreadProcessId(box, &pid);
  EXPECT_EQ(pid, static_cast<wl::DWORD>(::getpid()));
  // Sends the box the message a window manager sends when its close button is pressed. The outcome
  // must equal pressing OK.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = box;
  ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  XSendEvent(dpy_, box, False, NoEventMask, &ev);
  XSync(dpy_, False);
  // The bounded wait comes before get(), which would otherwise block for as long as the box stays
  // open.
  ASSERT_EQ(shown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(shown.get(), wl::IDOK);
  EXPECT_EQ(wl::FindWindowW(nullptr, u"ZU-Dizozivor КОМПАС-3D (MCP)"), 0u);
}

TEST_F(WinLayer, KeyCodesFollowThePhysicalKeyInAnyLayout) {
  int min_kc = 0, max_kc = 0;
  XDisplayKeycodes(dpy_, &min_kc, &max_kc);
  auto keycode = [&](KeySym ks) { return static_cast<unsigned>(XKeysymToKeycode(dpy_, ks)); };
  for (auto [ks, vk] : std::vector<std::pair<KeySym, int>>{{XK_v, 'V'}, {XK_c, 'C'}, {XK_x, 'X'}, {XK_a, 'A'},
                                                           {XK_Insert, wl::VK_INSERT}, {XK_1, '1'}}) {
    EXPECT_EQ(wl::virtual_key_from_keycode(keycode(ks)), vk) << ks;
  }
  EXPECT_EQ(wl::virtual_key_from_keycode(0), 0);
  EXPECT_EQ(wl::virtual_key_from_keycode(keycode(XK_F5)), 0);
  // A Cyrillic layout on the V key: the key still answers V.
  unsigned kv = keycode(XK_v);
  int per = 0;
  // Keeps the key's full row of keysyms, `per` of them, so that the same width can be put back at
  // the end.
  KeySym* saved = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(kv), 1, &per);
  KeySym cyr[2] = {XK_Cyrillic_em, XK_Cyrillic_EM};
  XChangeKeyboardMapping(dpy_, static_cast<int>(kv), 2, cyr, 1);
  XSync(dpy_, False);
  ASSERT_TRUE(wait_until([&] { return wl::virtual_key_from_keycode(kv) == 'V'; }));
  KeySym ks_now = 0;
  // Confirms that the new layout is in force. Without this, the answer V could simply come from
  // the old mapping.
  ASSERT_TRUE(wait_until([&] {
    ks_now = XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(kv), 0, 0);
    return ks_now == XK_Cyrillic_em;
  }));
  EXPECT_EQ(wl::virtual_key_from_keycode(kv), 'V');
  // The server is shared by the tests of this process, so the original layout must return.
  XChangeKeyboardMapping(dpy_, static_cast<int>(kv), per, saved, 1);
  XFree(saved);
  XSync(dpy_, False);
}

}  // namespace
