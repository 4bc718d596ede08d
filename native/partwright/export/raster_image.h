// SPDX-License-Identifier: MIT
// An 8-bit RGB picture in memory and the few operations the verification sheet is composed with:
// PNG in (libpng) and out, filled rectangles with inclusive corners clipped to the picture, an exact
// quarter turn, a shrink that keeps the aspect ratio (Lanczos, never enlarging) and pasting. The
// host's per-view pictures are what it reads; the sheet is what it writes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvela::partwright {

struct Rgb {
  uint8_t r, g, b;
};

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows top down, three bytes a pixel

  RgbImage() = default;
  RgbImage(int w, int h, Rgb fill);
  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb c);
};

// A PNG file that cannot be opened or decoded.
struct PictureReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The picture of a PNG file of any colour type, converted to RGB (transparency laid over white).
// Throws PictureReadError.
RgbImage read_png(const std::string& path);

// Writes `image` as a PNG at `path` at zlib's default compression level, deflated in bands of rows at
// once (common/png_bands.h): into a new temporary file beside it (created exclusively under an
// unpredictable name, never through a link), then renamed over it, so the path holds either the old file
// or the whole new one. Throws std::system_error (the path, the errno: ENOSPC for a full disk) when the
// file cannot be written or put in place; the temporary file is gone then.
void write_png_replacing(const RgbImage& image, const std::string& path);

// Fills the rectangle from (x0, y0) to (x1, y1), both corners included, clipped to the picture.
void fill_rect(RgbImage& image, int x0, int y0, int x1, int y1, Rgb fill);
// The same with a 1-pixel outline of another colour on its border.
void fill_rect(RgbImage& image, int x0, int y0, int x1, int y1, Rgb fill, Rgb outline);

// The picture turned a quarter turn counter-clockwise, pixel for pixel: width and height swap and
// what ran to the right now runs up.
RgbImage rotate_ccw(const RgbImage& image);

// The size a picture of w x h takes when shrunk to fit max_w x max_h with its aspect ratio kept,
// the shorter side rounded to the whole pixel nearest that ratio; its own size when it fits already.
void fitted_size(int w, int h, int max_w, int max_h, int* out_w, int* out_h);

// The picture resampled to w x h with a Lanczos (a = 3) filter widened by the reduction, the way a
// picture is shrunk without aliasing. A large picture is worked on `threads` threads (the same sums on
// any number).
RgbImage resize_lanczos(const RgbImage& image, int w, int h, int threads = 4);

// Copies `part` into `image` with its top left corner at (x, y), clipped to `image`.
void paste(RgbImage& image, const RgbImage& part, int x, int y);

}  // namespace orvela::partwright
