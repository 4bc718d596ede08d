// SPDX-License-Identifier: MIT
// The reader of the library's configuration file, standing for GetPrivateProfileStringW. Our own reader
// on every platform, because the installer writes UTF-8 and the system's profile functions would read a
// file without a byte-order mark in the ANSI code page, spoiling a Cyrillic installation folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Texts of the library are UTF-16, counted in UTF-16 units as the host's wide calls count them.
constexpr std::size_t kPathUnits = 260;  // every path, terminator included

// Decodes a whole configuration file: UTF-16LE when it opens with FF FE, else UTF-8 (a leading EF BB BF
// skipped); a malformed byte or unit becomes U+FFFD.
std::u16string decode_profile_text(std::string_view bytes);

// The value of key in section of the decoded text: names compared without letter case, the first of a
// repeated section or key wins, lines end in LF or CRLF, a line whose first non-blank is ';' is a
// comment, blanks around the value are trimmed and one pair of enclosing quotes dropped, and the value is
// cut to max_units - 1 units. No value when the section or the key is missing.
std::optional<std::u16string> profile_value(std::u16string_view text, std::u16string_view section,
                                            std::u16string_view key, std::size_t max_units = kPathUnits);

// Reads the file and answers profile_value of it; no value when the file cannot be read.
std::optional<std::u16string> read_profile_string(const std::string& path, std::u16string_view section,
                                                  std::u16string_view key, std::size_t max_units = kPathUnits);

}  // namespace vantrel
