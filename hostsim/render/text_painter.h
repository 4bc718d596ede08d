// SPDX-License-Identifier: MIT
// Texts of a sheet picture drawn with FreeType in DejaVu Sans, black over what is there (each glyph's
// coverage darkens the pixels it covers, so antialiased edges stay smooth on white and lines beneath
// stay black). Sizes are given as the height of a capital letter, as drawing standards give a font's
// size; the font's own capital height turns that into FreeType's em size. Cyrillic and the drawing signs
// (⌀, □, ±, °) are in the font; a character it lacks is drawn as its missing-glyph box.
//
// The font is the system's DejaVu Sans (Debian's fonts-dejavu-core). Without it no text is drawn and the
// rest of the picture is made as before: a sheet without its texts is still a true picture of its lines.
#pragma once

#include <memory>
#include <string>

#include "render/model_picture.h"

namespace hostsim::render {

// Where a text lies relative to its anchor along its baseline.
enum class TextAlignKind { Start, Centre };

class TextPainter {
 public:
  // Loads the font; ok() tells whether it was found.
  TextPainter();
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  bool ok() const;
  // Whether the font has a glyph for the code point `c`.
  bool has_glyph(char32_t c) const;

  // The advance width, in pixels, of the UTF-8 text `utf8` (its first 1000 characters) at capital height
  // `cap_px`; 0 without the font.
  double width(const std::string& utf8, double cap_px) const;

  // Draws one line of `utf8` into `pic`: its baseline passes through (x, y) picture pixels (y down) at
  // `angle_deg` anticlockwise from the picture's x axis, the anchor at its start or its middle. Bytes that
  // are no valid UTF-8 are drawn as U+FFFD; only the first 1000 characters are drawn, and nothing of a
  // text that cannot reach the picture. Nothing is drawn without the font.
  void draw(Picture& pic, const std::string& utf8, double x, double y, double cap_px, double angle_deg,
            TextAlignKind align) const;

 private:
  struct Font;
  std::unique_ptr<Font> font_;
};

}  // namespace hostsim::render
