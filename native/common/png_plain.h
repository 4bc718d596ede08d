// SPDX-License-Identifier: MIT
// A quick reader for the plainest PNG file, the kind a renderer writes: 8-bit RGB, not interlaced, with
// no chunk that changes what its pixels mean (gamma, colour profile, transparency, significant bits).
// Anything else, or anything wrong with the file (a chunk's checksum, the zlib stream, its length), is
// left to a full decoder: this one answers only where the pixels are plainly the unfiltered rows. Plain
// C++ on zlib.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvela::png {

struct PlainRgb {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top down, three bytes a pixel, packed
};

// The pixels of the PNG file `file` (its whole content), none when it is not such a plain file.
std::optional<PlainRgb> read_plain_rgb(std::string_view file);

}  // namespace orvela::png
