// SPDX-License-Identifier: MIT
// UTF-8 and UTF-16 for the layer's W calls: X keeps titles as UTF-8 (_NET_WM_NAME) or Latin-1
// (WM_NAME of type STRING), Win32 callers count and copy UTF-16 units. A malformed byte becomes U+FFFD,
// so a window with a broken title still answers a title of the right kind.
#pragma once

#include <string>
#include <string_view>

namespace orvela::winlayer {

std::u16string utf16_from_utf8(std::string_view text);
std::u16string utf16_from_latin1(std::string_view text);
std::string utf8_from_utf16(std::u16string_view text);
// Copies at most max_count - 1 units of text and a NUL into buffer (nothing when max_count <= 0 or
// buffer is null); the number of units copied, as GetWindowTextW answers it.
int copy_to_buffer(std::u16string_view text, char16_t* buffer, int max_count);

}  // namespace orvela::winlayer
