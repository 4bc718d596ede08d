// SPDX-License-Identifier: MIT
// The host-window test of the host search (_find_kompas_hwnd_fast) as a C++ function, for the panel's
// parts that hold a handle found earlier and must know whether it still names the host's main window:
// a handle outlives its window, and after the host exits it may name nothing or, later, another window.
#pragma once

#include "winlayer/winlayer.h"

namespace orvela::sidekeel {

// Whether hwnd names an existing top-level window whose title and owner pass the host search's test (the
// title holds "КОМПАС-3D" and passes every exclusion of the search); its visibility is not asked. False
// for 0, a vanished window or no display. Plain C++ over the window layer: callers may release the GIL.
bool is_host_main_window(winlayer::HWND hwnd);

}  // namespace orvela::sidekeel
