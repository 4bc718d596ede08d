// SPDX-License-Identifier: MIT
// Text on the verification sheet, drawn with FreeType from a TrueType font with Cyrillic letters and
// arrows. The font the host's own platform has ("C:\Windows\Fonts\segoeui.ttf", reached through the
// mapped Windows drive) is taken first, DejaVu Sans after it; a machine with neither cannot label a
// sheet, which is reported rather than drawn unreadable.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "partwright/export/raster_image.h"

namespace orvela::partwright {

// The font files tried, in order.
std::vector<std::string> sheet_font_candidates();

// No candidate font could be loaded.
struct FontMissingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One face of a font file at one pixel size.
class SheetFont {
 public:
  // The first candidate that loads, at `pixel_size` pixels to the em. Throws FontMissingError.
  static SheetFont load(int pixel_size);
  ~SheetFont();
  SheetFont(SheetFont&&) noexcept;
  SheetFont& operator=(SheetFont&&) = delete;

  const std::string& file() const;

  // Draws UTF-8 `text` with its top left corner at (x, y) (the top being the font's ascender line)
  // in `colour`, blended by coverage over what is there, clipped to the picture; never wrapped.
  void draw(RgbImage& image, int x, int y, const std::string& text, Rgb colour) const;

 private:
  struct Face;
  explicit SheetFont(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

}  // namespace orvela::partwright
