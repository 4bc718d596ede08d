// SPDX-License-Identifier: MIT
// MessageBoxW for the library: the window layer's modal X11 box when a display is present, the standard
// error stream without one. A test names a record file in ORVELA_MESSAGEBOX_RECORD: the box is then
// answered at once and its caption and text are appended to that file (caption, 0x1F, text, 0x1E), so a
// test of a failed launch never waits for a click.
#pragma once

#include <string_view>

namespace vantrel {

void show_error_box(std::u16string_view text, std::u16string_view caption);

}  // namespace vantrel
