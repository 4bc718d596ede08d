// SPDX-License-Identifier: MIT
// A private X server for one test process: Xvfb on a display number it picks itself (-displayfd), with
// openbox as its window manager, so the layer meets frames, WM_STATE and iconified windows as on a
// desktop. DISPLAY names it while the process runs.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>

namespace winlayer_test {

// Starts the server and the window manager once; false (and the reason in *why) when Xvfb is missing.
bool start_display(std::string* why);
// The test's own connection to it, for making windows the layer then finds.
Display* test_display();
// Polls pred (flushing the test connection) until it holds or the time runs out.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace winlayer_test
