// SPDX-License-Identifier: MIT
// The window class (WM_CLASS) of the panel's own two windows, the rail (the toolkit's root window) and
// the dock; one capital letter, since the toolkit keeps only the first one of a root window's class.
// The single-instance test looks for windows of this class with the panel's titles only, so no other
// window that bears a title of the panel (the About box, captioned with the dock's title, has the
// window layer's message-box class) passes for a running panel.
#pragma once

namespace orvela::sidekeel {

constexpr const char* kPanelWindowClass = "Sidekeel";

}  // namespace orvela::sidekeel
