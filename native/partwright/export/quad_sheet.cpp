// SPDX-License-Identifier: MIT
// Layout, colours and texts of the four-view verification sheet.
#include "partwright/export/quad_sheet.h"

#include <array>
#include <optional>

#include "common/pyfmt.h"

namespace orvela::partwright {

namespace {

constexpr Rgb kBackground{245, 247, 250};
constexpr Rgb kHeaderBand{43, 43, 43};
constexpr Rgb kHeaderBandSeveralBodies{153, 27, 27};
constexpr Rgb kHeaderText{241, 245, 249};
constexpr Rgb kCellFill{255, 255, 255};
constexpr Rgb kCellOutline{195, 203, 214};
constexpr Rgb kTitleBar{232, 236, 242};
constexpr Rgb kTitleText{30, 41, 59};

// The picture area of a cell: a margin of 12 each side, the title bar and margins above and below.
constexpr int kPictureMaxWidth = kSheetCellWidth - 24, kPictureMaxHeight = kSheetCellHeight - 48;
// Rows 34 to 431 of a cell, counted from its top; the title bar ends at row 28. The tallest
// picture, 392 rows, is centred in these 398 and takes rows 37 to 428, clear of the outline at row
// 439.
constexpr int kPictureTop = 34, kPictureAreaHeight = kSheetCellHeight - 42;

}  // namespace

const std::array<SheetView, 4>& sheet_views() {
  // A function-local static is initialised once even when threads race for it, which matters as
  // sheet_frame and cell_picture run on worker threads. The index also fixes the cell, so
  // reordering entries moves the pictures.
  static const std::array<SheetView, 4> views{{
      {"right", "ПРОФИЛЬ XZ (X→, Z↑)", false},
      {"front", "ТОРЕЦ YZ (Y→, Z↑)", false},
      {"top", "ВИД СВЕРХУ XY (X→, Y↑)", true},
      {"isometric", "3D ИЗОМЕТРИЯ (ось Z↑)", false},
  }};
  return views;
}

std::string sheet_header_text(const SheetBox& box, long long bodies) {
  static const char* const axes[3] = {"X", "Y", "Z"};
  std::string text = "КОМПАС-3D Проверка | ";
  for (int k = 0; k < 3; ++k) {
    if (k) text += ", ";
    // Adding zero writes a negative zero as "0.0": a box from zero reads "[0.0..80.0]", not "[-0.0..80.0]".
    text += std::string(axes[k]) + "=" + py_float_repr(box.size[k] + 0.0) + " [" + py_float_repr(box.min[k] + 0.0) +
            ".." + py_float_repr(box.max[k] + 0.0) + "]";
  }
  text += " мм";
  // The same threshold turns the band red in sheet_frame; zero bodies get the plain tag.
  if (bodies > 1)
    text += " | ВНИМАНИЕ: " + std::to_string(bodies) + " НЕСВЯЗНЫХ ТЕЛ!";
  else
    text += " | Тел: " + std::to_string(bodies);
  return text;
}

RgbImage cell_picture(size_t index, RgbImage picture, int threads) {
  // Turned before fitting, since the turn swaps the sides: 1000 x 800 becomes 800 x 1000 and is
  // then shrunk to 314 x 392.
  if (sheet_views()[index].turned) picture = rotate_ccw(picture);
  int w = 0, h = 0;
  fitted_size(picture.width, picture.height, kPictureMaxWidth, kPictureMaxHeight, &w, &h);
  // A picture already within the limits keeps its size, as fitted_size never enlarges.
  if (w != picture.width || h != picture.height) picture = resize_lanczos(picture, w, h, threads);
  return picture;
}

namespace {

// The top left corner of cell i.
std::pair<int, int> cell_corner(size_t i) {
  // Row by row: cell 3 starts at (560, 488).
  return {static_cast<int>(i % 2) * kSheetCellWidth, kSheetHeaderHeight + static_cast<int>(i / 2) * kSheetCellHeight};
}

}  // namespace

RgbImage sheet_frame(const std::string& header, long long bodies, const SheetFont& header_font, const SheetFont& title_font) {
  RgbImage sheet(kSheetWidth, kSheetHeight, kBackground);
  // fill_rect includes both corners and clips to the sheet, so the band also covers row 48; the
  // cells drawn afterwards paint over that row.
  fill_rect(sheet, 0, 0, kSheetWidth, kSheetHeaderHeight, bodies > 1 ? kHeaderBandSeveralBodies : kHeaderBand);
  header_font.draw(sheet, 14, 13, header, kHeaderText);
  for (size_t i = 0; i < sheet_views().size(); ++i) {
    const auto [x0, y0] = cell_corner(i);
    fill_rect(sheet, x0, y0, x0 + kSheetCellWidth - 1, y0 + kSheetCellHeight - 1, kCellFill, kCellOutline);
    // Inset by one pixel to leave the cell's outline visible.
    fill_rect(sheet, x0 + 1, y0 + 1, x0 + kSheetCellWidth - 2, y0 + 28, kTitleBar);
    title_font.draw(sheet, x0 + 10, y0 + 5, sheet_views()[i].title, kTitleText);
  }
  return sheet;
}

void paste_views(RgbImage& sheet, const std::array<std::optional<RgbImage>, 4>& shown) {
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto [x0, y0] = cell_corner(i);
    if (const auto& view = shown[i]) {
      // paste clips to the sheet, not to the cell, so only the size limit in cell_picture keeps a
      // view out of its neighbours.
      paste(sheet, *view, x0 + (kSheetCellWidth - view->width) / 2,
            y0 + kPictureTop + (kPictureAreaHeight - view->height) / 2);
    }
  }
}

}  // namespace orvela::partwright
