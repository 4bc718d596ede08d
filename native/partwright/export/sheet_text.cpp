// SPDX-License-Identifier: MIT
// FreeType text for the verification sheet: font search, glyph rendering and coverage blending.
#include "partwright/export/sheet_text.h"

#include <algorithm>
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/platform.h"

namespace orvela::partwright {

// Draws UTF-8 labels into an RGB picture with FreeType. SheetFont::load walks the candidate paths
// in order and keeps the first font that opens, has a Unicode charmap with a Cyrillic letter and
// accepts the pixel size. The FreeType library and face then live in the SheetFont's Face until it
// is destroyed. draw decodes one code point at a time, renders its glyph into the face's single
// glyph slot and blends that into the picture, so even this const method changes state inside the
// face.
std::vector<std::string> sheet_font_candidates() {
  return {platform::map_windows_path("C:\\Windows\\Fonts\\segoeui.ttf"),
          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
}

struct SheetFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string file;
  // The face must go first: FT_Done_FreeType also destroys the faces of its library, which would
  // leave this pointer dangling.
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

SheetFont::SheetFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
// Defaulted here because unique_ptr needs the complete Face to delete it, and the header only
// declares it.
SheetFont::~SheetFont() = default;
SheetFont::SheetFont(SheetFont&&) noexcept = default;

const std::string& SheetFont::file() const { return face_->file; }

SheetFont SheetFont::load(int pixel_size) {
  auto f = std::make_unique<Face>();
  if (FT_Init_FreeType(&f->library) != 0) throw FontMissingError("FreeType could not be started");
  std::string tried;
  for (const auto& file : sheet_font_candidates()) {
    tried += (tried.empty() ? "" : ", ") + file;
    FT_Face face = nullptr;
    if (FT_New_Face(f->library, file.c_str(), 0, &face) != 0) continue;
    // A font without the letters of the titles would draw empty boxes: take the next one.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || FT_Get_Char_Index(face, U'Ж') == 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
      // f does not own this face yet, so its destructor would not close it by itself.
      FT_Done_Face(face);
      continue;
    }
    f->face = face;
    f->file = file;
    return SheetFont(std::move(f));
  }
  throw FontMissingError("Не найден шрифт TrueType с кириллицей для подписей проверочного листа (искали: " + tried +
                         ").");
}

namespace {

// The next code point of UTF-8 text at `i`, advancing `i`; a malformed byte reads as U+FFFD.
char32_t next_code_point(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte. For the bytes D0 96, D0 & 0x1F is 0x10, and (0x10 <<
  // 6) | 0x16 gives 0x416, the letter Ж.
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed, so it is read next as a lead byte.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) >> 6) != 2) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

uint8_t blend(uint8_t under, uint8_t over, unsigned coverage) {
  // Adding 127 rounds to nearest: 10 over 0 at coverage 200 is 2127 / 255 = 8, where plain
  // division gives 7.
  return static_cast<uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
}

}  // namespace

void SheetFont::draw(RgbImage& image, int x, int y, const std::string& text, Rgb colour) const {
  FT_Face face = face_->face;
  // The ascender is in 1/64 pixel, rounded up here: 1000 gives 16.
  const long baseline = y + (face->size->metrics.ascender + 63) / 64;
  long pen = static_cast<long>(x) * 64;  // 26.6 fixed point
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(face);
  for (size_t i = 0; i < text.size();) {
    const FT_UInt glyph = FT_Get_Char_Index(face, next_code_point(text, i));
    if (kerning && previous && glyph) {
      FT_Vector k;
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
    }
    previous = glyph;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // Only the drawing position is rounded; pen keeps its fraction, so rounding errors do not add
    // up along the text.
    const long left = (pen + 32) / 64 + g->bitmap_left, top = baseline - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const long py = top + r;
      if (py < 0 || py >= image.height) continue;
      for (unsigned c = 0; c < bm.width; ++c) {
        const long px = left + c;
        if (px < 0 || px >= image.width) continue;
        const unsigned coverage = bm.buffer[r * bm.pitch + c];
        if (coverage == 0) continue;
        const Rgb under = image.at(static_cast<int>(px), static_cast<int>(py));
        image.set(static_cast<int>(px), static_cast<int>(py),
                  {blend(under.r, colour.r, coverage), blend(under.g, colour.g, coverage),
                   blend(under.b, colour.b, coverage)});
      }
    }
    pen += g->advance.x;
    if (pen / 64 > image.width) break;  // the rest lies beyond the right edge
  }
}

}  // namespace orvela::partwright
