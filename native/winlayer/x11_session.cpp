// SPDX-License-Identifier: MIT
#include "winlayer/x11_session.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvela::winlayer::x11 {

namespace {

std::mutex g_lost_mutex;
std::vector<Display*> g_lost;

thread_local Display* t_trapped = nullptr;
thread_local int t_error = 0;
thread_local XErrorHandler t_previous = nullptr;

int trap_handler(Display* dpy, XErrorEvent* event) {
  if (dpy == t_trapped) {
    t_error = event->error_code ? event->error_code : 1;
    return 0;
  }
  // Another connection's error (the toolkit's, say): its own handler decides.
  if (t_previous) return t_previous(dpy, event);
  return 0;
}

void io_exit_handler(Display* dpy, void*) {
  std::lock_guard<std::mutex> guard(g_lost_mutex);
  g_lost.push_back(dpy);
}

struct Shared {
  Display* dpy = nullptr;
  std::string opened_for;  // the $DISPLAY it was opened (or tried) for
  bool tried = false;
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

std::recursive_mutex& lock() {
  static std::recursive_mutex m;
  return m;
}

Display* display() {
  Shared& s = shared();
  const char* env = std::getenv("DISPLAY");
  std::string name = env ? env : "";
  if (s.dpy && connection_lost(s.dpy)) {
    // A lost connection is left open: Xlib cannot close it cleanly once its server is gone.
    s.dpy = nullptr;
    s.tried = false;
  }
  if (s.dpy && name == s.opened_for) return s.dpy;
  if (s.tried && name == s.opened_for) return nullptr;
  if (s.dpy) {
    XCloseDisplay(s.dpy);
    s.dpy = nullptr;
  }
  s.tried = true;
  s.opened_for = name;
  if (name.empty()) return nullptr;
  s.dpy = XOpenDisplay(name.c_str());
  if (s.dpy) survive_io_errors(s.dpy);
  return s.dpy;
}

ErrorTrap::ErrorTrap(Display* dpy) : dpy_(dpy), outer_dpy_(t_trapped), outer_error_(t_error) {
  t_trapped = dpy;
  t_error = 0;
  previous_ = XSetErrorHandler(trap_handler);
  if (previous_ != trap_handler) t_previous = previous_;
}

ErrorTrap::~ErrorTrap() {
  // Requests that wait for a reply report their errors before they return; only requests without one
  // that the server has not answered yet are waited for, so their errors arrive under this trap.
  if (dpy_ && !connection_lost(dpy_) && LastKnownRequestProcessed(dpy_) + 1 < NextRequest(dpy_)) XSync(dpy_, False);
  XSetErrorHandler(previous_);
  t_trapped = outer_dpy_;
  t_error = outer_error_;
}

bool ErrorTrap::failed(bool sync) {
  if (sync && dpy_ && !connection_lost(dpy_)) XSync(dpy_, False);
  return t_error != 0 || connection_lost(dpy_);
}

void survive_io_errors(Display* dpy) { XSetIOErrorExitHandler(dpy, io_exit_handler, nullptr); }

bool connection_lost(Display* dpy) {
  std::lock_guard<std::mutex> guard(g_lost_mutex);
  return std::find(g_lost.begin(), g_lost.end(), dpy) != g_lost.end();
}

}  // namespace orvela::winlayer::x11
