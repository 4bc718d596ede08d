// SPDX-License-Identifier: MIT
#include "render/text_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace hostsim::render {
namespace {

const char* const kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

// At most this many characters of a line are drawn: more cannot stand on a sheet at a readable size, and
// a text of millions of them must not hold the host while its glyphs are loaded one by one.
constexpr size_t kMaxLineChars = 1000;

// The code points of `s` (the first kMaxLineChars); a byte that starts no valid sequence (or a sequence that is overlong, a
// surrogate or beyond U+10FFFF) gives one U+FFFD and the next byte is read afresh.
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n && out.size() < kMaxLineChars;) {
    unsigned char b = p[i];
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = len > 0 && i + len <= n;
    for (int k = 1; valid && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

}  // namespace

struct TextPainter::Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double cap_ratio = 0.73;  // capital height over the em, DejaVu Sans' own when its table lacks it

  // Sets the face to capital height `cap_px` pixels.
  void size(double cap_px) const {
    double em = std::max(1.0, cap_px / cap_ratio);
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
  }
};

TextPainter::TextPainter() : font_(std::make_unique<Font>()) {
  if (FT_Init_FreeType(&font_->library) != 0) {
    font_->library = nullptr;
    return;
  }
  for (const char* path : kFontPaths)
    if (FT_New_Face(font_->library, path, 0, &font_->face) == 0) break;
    else font_->face = nullptr;
  if (!font_->face) return;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font_->face, FT_SFNT_OS2));
  if (os2 && os2->version >= 2 && os2->sCapHeight > 0 && font_->face->units_per_EM > 0)
    font_->cap_ratio = double(os2->sCapHeight) / font_->face->units_per_EM;
}

TextPainter::~TextPainter() {
  if (font_->face) FT_Done_Face(font_->face);
  if (font_->library) FT_Done_FreeType(font_->library);
}

bool TextPainter::ok() const { return font_->face != nullptr; }

bool TextPainter::has_glyph(char32_t c) const { return ok() && FT_Get_Char_Index(font_->face, c) != 0; }

double TextPainter::width(const std::string& utf8, double cap_px) const {
  if (!ok()) return 0;
  font_->size(cap_px);
  FT_Set_Transform(font_->face, nullptr, nullptr);
  double w = 0;
  for (char32_t c : code_points(utf8))
    if (FT_Load_Char(font_->face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) == 0)
      w += font_->face->glyph->advance.x / 64.0;
  return w;
}

void TextPainter::draw(Picture& pic, const std::string& utf8, double x, double y, double cap_px, double angle_deg,
                       TextAlignKind align) const {
  if (!ok() || utf8.empty() || !(cap_px > 0) || !std::isfinite(angle_deg)) return;
  const std::vector<char32_t> text = code_points(utf8);
  // A glyph's advance stays within two ems: a text whose start lies farther from the picture than its
  // characters can reach shows nothing (a far-off or non-finite place included).
  const double em = std::max(1.0, cap_px / font_->cap_ratio), reach = (text.size() + 1) * 2 * em;
  if (!(x > -reach && x < pic.width + reach && y > -reach && y < pic.height + reach) || em > 4 * (pic.width + pic.height))
    return;
  const double a = angle_deg * std::numbers::pi / 180, ca = std::cos(a), sa = std::sin(a);
  if (align == TextAlignKind::Centre) {
    double half = width(utf8, cap_px) / 2;
    x -= half * ca, y += half * sa;  // y grows downwards in the picture
  }
  font_->size(cap_px);
  FT_Matrix m;
  m.xx = static_cast<FT_Fixed>(std::lround(ca * 0x10000)), m.xy = static_cast<FT_Fixed>(std::lround(-sa * 0x10000));
  m.yx = static_cast<FT_Fixed>(std::lround(sa * 0x10000)), m.yy = static_cast<FT_Fixed>(std::lround(ca * 0x10000));
  // FreeType places glyphs with y upwards: the pen runs in those coordinates, the picture's rows flipped.
  FT_Vector pen{static_cast<FT_Pos>(std::lround(x * 64)), static_cast<FT_Pos>(std::lround((pic.height - y) * 64))};
  FT_Face face = font_->face;
  for (char32_t c : text) {
    FT_Set_Transform(face, &m, &pen);
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch > 0) {
      const int left = g->bitmap_left, top = pic.height - g->bitmap_top;
      for (unsigned row = 0; row < bm.rows; ++row) {
        const int py = top + static_cast<int>(row);
        if (py < 0 || py >= pic.height) continue;
        const unsigned char* src = bm.buffer + static_cast<size_t>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
          const int px = left + static_cast<int>(col);
          if (px < 0 || px >= pic.width || src[col] == 0) continue;
          const uint8_t ink = static_cast<uint8_t>(255 - src[col]);
          uint8_t* dst = &pic.rgb[(static_cast<size_t>(py) * pic.width + px) * 3];
          for (int k = 0; k < 3; ++k) dst[k] = std::min(dst[k], ink);
        }
      }
    }
    pen.x += g->advance.x;
    pen.y += g->advance.y;
  }
  FT_Set_Transform(face, nullptr, nullptr);
}

}  // namespace hostsim::render
