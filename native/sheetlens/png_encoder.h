// SPDX-License-Identifier: MIT
// The PNG writer of the drawing reader's pictures (rendered pages, cleaned pictures, crops). A page at
// 220 dpi is some 28 MB of pixels, and writing it through one zlib stream took longer than rendering and
// cleaning it together. Here each row gets the filter that leaves the smallest sum of residues (the
// heuristic libpng applies by default), and the rows are cut into strips that are filtered and deflated
// at once on OpenCV's worker threads, each strip primed with the 32 KiB before it and ended on a byte
// boundary, so that the strips join into one zlib stream that differs from a single-threaded one only by
// a few bytes a strip. The compression level stays zlib's default of 6.
#pragma once

#include <cstddef>
#include <string>

namespace orvela::sheetlens {

// Packed 8-bit three-channel pixels, rows `stride` bytes apart; `bgr` when the channels are in OpenCV's
// blue-green-red order (the file is written as RGB either way).
struct PngPixels {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  bool bgr = false;
};

// The pixels as an 8-bit RGB PNG file. Throws std::runtime_error when a picture is empty or the
// compressor fails, and std::bad_alloc.
std::string encode_png_rgb(const PngPixels& pixels);

}  // namespace orvela::sheetlens
