// SPDX-License-Identifier: MIT
// Writing an 8-bit RGB picture as a PNG file, deflated through zlib in bands (common/png_bands.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim::render {

// `rgb` holds width x height pixels, rows top down, three bytes each. False when the file cannot be
// written (nothing is left at `path` then), and when something other than a plain file is there.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace hostsim::render
