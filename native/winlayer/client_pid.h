// SPDX-License-Identifier: MIT
// The process that made a window, asked of the X server (the X-Resource extension, version 1.2), for
// windows that name no _NET_WM_PID: Tk, for one, sets none, so without this the panel could not tell its
// own windows from another program's. The server knows the pid only of local clients (a Unix socket);
// private to this folder.
#pragma once

#include <X11/Xlib.h>

namespace orvela::winlayer::x11 {

// The pid of the local client that created window w; 0 when the server cannot tell (no X-Resource 1.2,
// a remote client, a window that is gone). One round trip. Call under the layer's lock with a trap set.
unsigned long client_pid(Display* dpy, Window w);

}  // namespace orvela::winlayer::x11
