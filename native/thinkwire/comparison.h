// SPDX-License-Identifier: MIT
// The drawing-versus-model picture the inspector judges: the source drawing on the left and the host's
// four-view sheet on the right, each stretched to a panel of fixed height under a title band, so that
// even a light vision model sees the reference and the result side by side in one frame. Plain C++ over
// the verification sheet's raster (partwright/export/raster_image.h) and its FreeType titles; OpenCV
// reads the inputs (any format and colour mode it opens) and draws with its built-in font when no
// TrueType font with Cyrillic letters is found.
#pragma once

#include <string>

#include "partwright/export/raster_image.h"
#include "partwright/export/sheet_text.h"

namespace orvela::thinkwire {

inline constexpr int kComparisonPanelHeight = 840;
inline constexpr int kComparisonBandHeight = 44;
inline constexpr int kComparisonGap = 12;
inline constexpr int kComparisonDrawingMin = 480, kComparisonDrawingMax = 860;
inline constexpr int kComparisonViewsMin = 720, kComparisonViewsMax = 1120;
inline constexpr int kComparisonFontSize = 19;
inline constexpr const char* kComparisonFileName = "comparison_drawing_vs_3d.png";

// The width of a panel for a picture of w x h scaled to the panel height, cut to a whole pixel and
// clamped to [lo, hi].
int comparison_panel_width(int w, int h, int lo, int hi);

// The picture of a file as 8-bit RGB: a palette expanded, an alpha channel dropped (not blended), 16
// bits cut to 8, grey made RGB. Throws partwright::PictureReadError when it does not decode.
partwright::RgbImage read_picture_rgb(const std::string& path);

// The comparison picture of two pictures; titles in `font`, or in OpenCV's built-in font when it is null.
partwright::RgbImage compose_comparison(const partwright::RgbImage& drawing, const partwright::RgbImage& sheet,
                                        const partwright::SheetFont* font);

}  // namespace orvela::thinkwire
