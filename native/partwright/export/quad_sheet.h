// SPDX-License-Identifier: MIT
// The four-view verification sheet as a picture: a header band stating the part's exact box and its
// number of solid bodies, and a 2 x 2 grid of titled cells holding the host's pictures of the right,
// front, top and isometric views. A vision model reads this sheet beside the drawing, so the texts,
// the cell order and the titles are fixed, and each title must be true of the picture under it (the
// top view is turned a quarter turn so that X runs right and Y up, as its title says).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "partwright/export/raster_image.h"
#include "partwright/export/sheet_text.h"

namespace orvela::partwright {

inline constexpr int kSheetCellWidth = 560, kSheetCellHeight = 440, kSheetHeaderHeight = 48;
inline constexpr int kSheetWidth = 2 * kSheetCellWidth, kSheetHeight = kSheetHeaderHeight + 2 * kSheetCellHeight;
inline constexpr int kSheetHeaderFontSize = 17, kSheetTitleFontSize = 15;

struct SheetView {
  const char* key;    // the projection word the host renders it with
  const char* title;
  bool turned;        // turned a quarter turn counter-clockwise before it is placed
};

// The views in cell order: top left, top right, bottom left, bottom right.
const std::array<SheetView, 4>& sheet_views();

// The part's box as the header states it: per axis X, Y, Z.
struct SheetBox {
  std::array<double, 3> size{}, min{}, max{};
};

// "КОМПАС-3D Проверка | X=<size> [<min>..<max>], Y=..., Z=... мм" and the bodies tag: " | Тел: <n>",
// or " | ВНИМАНИЕ: <n> НЕСВЯЗНЫХ ТЕЛ!" above one body. Numbers as Python's repr() writes floats.
std::string sheet_header_text(const SheetBox& box, long long bodies);

// The host's picture of view `index` as its cell shows it: turned when the view is, then shrunk to the
// cell's picture area with its aspect kept. Plain C++ on the picture alone, so each view's can be made
// while the host draws the next, on `threads` threads when it is large (resize_lanczos).
RgbImage cell_picture(size_t index, RgbImage picture, int threads);

// The sheet without its pictures, drawn with `header_font` and `title_font`: the header band and its text,
// and each cell's frame and title bar. The pictures' area lies below the title bar, so the frame can be
// drawn before any picture is there.
RgbImage sheet_frame(const std::string& header, long long bodies, const SheetFont& header_font, const SheetFont& title_font);
// Puts `shown[i]`, the cell picture of view i (cell_picture; none: the cell stays white), in the middle of
// its cell's picture area.
void paste_views(RgbImage& sheet, const std::array<std::optional<RgbImage>, 4>& shown);

}  // namespace orvela::partwright
