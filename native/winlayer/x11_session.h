// SPDX-License-Identifier: MIT
// The layer's one display connection and its error trap, private to this folder. The connection opens
// at the first call that asks for it (never when the library loads) and is used under one recursive
// lock, so an enumeration callback may call the layer again. While a trap is set, the errors of the
// layer's own connections are recorded instead of reported; every other connection's errors go on to
// the handler that was set before (Tk keeps its own), so the layer never ends the process over a window
// that vanished.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace orvela::winlayer::x11 {

// The lock every use of the shared connection holds.
std::recursive_mutex& lock();
// The shared connection, opened now when $DISPLAY names a display; nullptr when there is none or it was
// lost. Call under lock().
Display* display();

// Records the X errors of the layer's connections for its lifetime, restoring the previous handler.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // True when an error arrived since the trap was set (XSync first for requests without a reply).
  bool failed(bool sync = false);

 private:
  Display* dpy_;
  Display* outer_dpy_;
  int outer_error_;
  XErrorHandler previous_;
};

// Sets an exit handler on dpy, so a lost server marks the connection dead instead of ending the process.
void survive_io_errors(Display* dpy);
// True when the server of dpy went away.
bool connection_lost(Display* dpy);

}  // namespace orvela::winlayer::x11
