// SPDX-License-Identifier: MIT
#include "x_display.h"

#include <X11/Xatom.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace winlayer_test {

namespace {

// Holds the one X server, window manager and connection of the test process. start_display fills
// these in, the other functions work on them, and stop_all releases them at exit.
pid_t g_xvfb = 0, g_wm = 0;
Display* g_dpy = nullptr;

void stop_all() {
  // The connection closes first and the window manager stops before the server, so neither loses
  // its display while still in use.
  if (g_dpy) XCloseDisplay(g_dpy);
  for (pid_t p : {g_wm, g_xvfb})
    if (p > 0) {
      ::kill(p, SIGTERM);
      ::waitpid(p, nullptr, 0);
    }
}

bool on_path(const char* exe) {
  std::string cmd = std::string("command -v ") + exe + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

bool wm_running(Display* dpy) {
  Atom a = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  // A missing property also reads as Success, but with no items, so the count must be checked as
  // well.
  bool ok = XGetWindowProperty(dpy, DefaultRootWindow(dpy), a, 0, 1, False, XA_WINDOW, &type, &format, &n,
                               &after, &data) == Success && n == 1;
  if (data) XFree(data);
  return ok;
}

}  // namespace

bool start_display(std::string* why) {
  if (g_dpy) return true;
  if (!on_path("Xvfb") || !on_path("openbox")) {
    *why = "Xvfb or openbox is not installed";
    return false;
  }
  int fds[2];
  if (::pipe(fds) != 0) return false;
  g_xvfb = ::fork();
  if (g_xvfb == 0) {
    ::close(fds[0]);
    // The write end stays open across exec, and Xvfb reports its display number through it.
    std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes the number and a newline once it is ready. If it dies instead, the read meets end
  // of file, because the parent has closed its own write end, and the number stays empty.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb did not start";
    return false;
  }
  std::string name = ":" + number;
  ::setenv("DISPLAY", name.c_str(), 1);
  g_dpy = XOpenDisplay(name.c_str());
  if (!g_dpy) {
    *why = "cannot open " + name;
    return false;
  }
  g_wm = ::fork();
  if (g_wm == 0) {
    int null = ::open("/dev/null", 1);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::atexit(stop_all);
  // Running is not yet managing: a window mapped before openbox redirects the root would stay
  // unmanaged, so a probe window must get its WM_STATE first.
  bool managing = false;
  if (wait_until([] { return wm_running(g_dpy); }, std::chrono::seconds(10))) {
    Window probe = XCreateSimpleWindow(g_dpy, DefaultRootWindow(g_dpy), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(g_dpy, probe);
    Atom wm_state = XInternAtom(g_dpy, "WM_STATE", False);
    managing = wait_until([&] {
      // A window without the property gives type None, so the type alone shows whether the manager
      // has taken the probe.
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(g_dpy, probe, wm_state, 0, 2, False, wm_state, &type, &format, &n, &after, &data);
      if (data) XFree(data);
      if (type == wm_state) return true;
      XMapWindow(g_dpy, probe);  // mapped again until the manager takes it
      return false;
    }, std::chrono::seconds(10));
    XDestroyWindow(g_dpy, probe);
    XSync(g_dpy, False);
  }
  if (!managing) *why = "openbox did not start";
  return managing;
}

Display* test_display() { return g_dpy; }

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Pushes out the test's pending requests and waits until the server has handled them, so the
    // condition sees their effect.
    if (g_dpy) XSync(g_dpy, False);
    if (pred()) return true;
    // The time is checked after the condition, so even a zero limit tries it once.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace winlayer_test
