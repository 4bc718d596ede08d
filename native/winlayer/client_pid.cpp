// SPDX-License-Identifier: MIT
// libXRes is not a dependency of the layer (the plug-in links nothing beyond libX11 and XCB), so the one
// request it needs, QueryClientIds, is written with Xlib's own request machinery.
#include "winlayer/client_pid.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Xlib's internals define min and max as macros; the standard headers come first.
#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>
#undef min
#undef max

namespace orvela::winlayer::x11 {

namespace {

// The extension's major opcode on dpy, 0 when the server lacks it or its version 1.2; asked once per
// connection.
int xres_opcode(Display* dpy) {
  static Display* for_dpy = nullptr;
  static int opcode = 0;
  if (for_dpy == dpy) return opcode;
  for_dpy = dpy;
  opcode = 0;
  int major = 0, event = 0, error = 0;
  if (!XQueryExtension(dpy, XRES_NAME, &major, &event, &error)) return 0;
  // QueryVersion: the client's version goes out, the server's comes back.
  LockDisplay(dpy);
  xXResQueryVersionReq* req = nullptr;
  GetReq(XResQueryVersion, req);
  req->reqType = static_cast<CARD8>(major);
  req->XResReqType = X_XResQueryVersion;
  req->client_major = 1;
  req->client_minor = 2;
  xXResQueryVersionReply rep{};
  bool ok = _XReply(dpy, reinterpret_cast<xReply*>(&rep), 0, xTrue) != 0;
  UnlockDisplay(dpy);
  SyncHandle();
  if (ok && (rep.server_major > 1 || (rep.server_major == 1 && rep.server_minor >= 2))) opcode = major;
  return opcode;
}

}  // namespace

unsigned long client_pid(Display* dpy, Window w) {
  int opcode = xres_opcode(dpy);
  if (!opcode || !w) return 0;
  LockDisplay(dpy);
  xXResQueryClientIdsReq* req = nullptr;
  GetReqExtra(XResQueryClientIds, sz_xXResClientIdSpec, req);
  req->reqType = static_cast<CARD8>(opcode);
  req->XResReqType = X_XResQueryClientIds;
  req->numSpecs = 1;
  xXResClientIdSpec spec{static_cast<CARD32>(w), X_XResLocalClientPIDMask};
  std::memcpy(reinterpret_cast<char*>(req) + sz_xXResQueryClientIdsReq, &spec, sz_xXResClientIdSpec);
  xXResQueryClientIdsReply rep{};
  unsigned long pid = 0;
  if (_XReply(dpy, reinterpret_cast<xReply*>(&rep), 0, xFalse)) {
    std::vector<char> body(static_cast<size_t>(rep.length) * 4);
    if (!body.empty()) _XRead(dpy, body.data(), static_cast<long>(body.size()));
    // Each value: its spec (client, mask), a length in bytes, then the value itself.
    size_t at = 0;
    for (CARD32 i = 0; i < rep.numIds && at + sz_xResClientIdValue <= body.size(); ++i) {
      xXResClientIdValue v{};
      std::memcpy(&v, body.data() + at, sz_xResClientIdValue);
      at += sz_xResClientIdValue;
      if ((v.spec.mask & X_XResLocalClientPIDMask) && v.length >= 4 && at + 4 <= body.size()) {
        CARD32 p = 0;
        std::memcpy(&p, body.data() + at, 4);
        pid = p;
      }
      at += (v.length + 3) / 4 * 4;
    }
  }
  UnlockDisplay(dpy);
  SyncHandle();
  return pid;
}

}  // namespace orvela::winlayer::x11
