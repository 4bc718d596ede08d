// SPDX-License-Identifier: MIT
// Writing a document as a raster picture (the host's "save to a raster format"). A 3D document is
// rendered in its current projection (an assembly with its components at their placements), zoomed to the
// whole model, with the planes and axes of its
// origin, its construction planes and axes and the sketches no operation consumes, each kind
// unless the document hides it; the picture stands for the host's graphics window of 768 x 576 points at 96 dpi, so its
// size in pixels follows the resolution and the scale. A 2D document holds no drawing objects here:
// it is written as its blank A4 sheet (210 x 297 mm) at the resolution and scale.
// Only PNG is written.
#pragma once

#include <string>

#include "files/exchange_export.h"
#include "model/document.h"

namespace hostsim::files {

struct RasterSettings {
  int format = 0;  // ksRasterFormatBMP until set
  int color_bpp = 24;
  int color_type = 3;
  int resolution = 96;  // dpi
  double scale = 1.0;
  bool only_thin_lines = false;
};

// The picture's size in pixels for `s`: false when the resolution or the scale is out of range.
bool raster_size(const RasterSettings& s, int* width, int* height);

ExportResult export_raster(model::Document& doc, const RasterSettings& s, const std::string& path);

}  // namespace hostsim::files
