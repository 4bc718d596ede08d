// SPDX-License-Identifier: MIT
// The normal form of the names of sketches and features. The host's model tree calls a sketch
// "Эскиз:3", the tools "Sketch_3", users write "эскиз 3" or "Sketch #3": all of them read "sketch:3", so
// a sketch is found however it was named. Other names are only trimmed, lower-cased, and their runs of
// blanks and colons turned into one underscore. White space and digits are meant in the Unicode sense,
// as Python's regular expressions read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvela::partwright {

// The normal form of a name; the normal form of a normal form is itself.
std::string normalize_cad_name(std::string_view raw);

// The sketch number n of a normal form "sketch:<digits>" (leading zeros allowed), or nullopt for any
// other text and for a number beyond int64.
std::optional<int64_t> sketch_number(std::string_view normal_form);

}  // namespace orvela::partwright
