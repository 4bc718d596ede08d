// SPDX-License-Identifier: MIT
// One enumeration's reads of every top-level window in a few round trips. Xlib waits for each reply
// before it sends the next request, so a scan of 200 windows through it costs a thousand round trips
// (attributes, WM_STATE, the frames' trees, titles). This scan sends each stage's requests for all
// windows at once over XCB (the transport libX11 itself runs on) and then collects the replies:
// root's tree; attributes and WM_STATE of its children; the frames' trees and their children's
// WM_STATE, level by level; the clients' attributes and titles. The results are one enumeration's and
// are never kept for the next.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace orvela::winlayer::batch {

struct ScannedWindow {
  unsigned long client = 0, outer = 0;
  bool override_redirect = false;
  std::optional<long> state;
  int map_state = IsUnmapped;
  // The title as UTF-16 when it was read here (_NET_WM_NAME, or a WM_NAME in STRING or UTF8_STRING);
  // nullopt when it must be read one window at a time (another encoding).
  std::optional<std::u16string> title;
};

// The top-level windows, top-most first, as the layer defines them; nullopt when the scan cannot run
// (no XCB connection), so the caller reads them one by one. Requests made on `dpy` before it are
// processed first.
std::optional<std::vector<ScannedWindow>> scan_toplevels(Display* dpy);

}  // namespace orvela::winlayer::batch
