// SPDX-License-Identifier: MIT
#include "files/raster_export.h"

#include <cmath>
#include <filesystem>

#include "core/constants.h"
#include "core/error_codes.h"
#include "render/model_picture.h"
#include "render/png_file.h"

namespace hostsim::files {
namespace {

constexpr int kWindowWidth = 768, kWindowHeight = 576, kWindowDpi = 96;

}  // namespace

bool raster_size(const RasterSettings& s, int* width, int* height) {
  if (s.resolution < 36 || s.resolution > 1200 || !(s.scale > 0) || !(s.scale <= 10)) return false;
  double k = s.resolution * s.scale / kWindowDpi;
  double w = std::round(kWindowWidth * k), h = std::round(kWindowHeight * k);
  // One picture of at most about 40 million points: what the host's own export allows.
  if (w * h > 40e6) return false;
  *width = static_cast<int>(w), *height = static_cast<int>(h);
  return true;
}

ExportResult export_raster(model::Document& doc, const RasterSettings& s, const std::string& path) {
  if (s.format != k2d::ksRasterFormatPNG)
    return {false, errc::kExportFormat,
            "Растровый формат " + std::to_string(s.format) + " не поддерживается: записывается только PNG (ksRasterFormatPNG)."};
  int width = 0, height = 0;
  if (!raster_size(s, &width, &height)) return {false, errc::kBadNumber, {}};
  if (!doc.part()) {
    // A drawing's sheet: A4 upright, 210 x 297 mm, at the resolution and scale asked.
    double k = s.resolution * s.scale / 25.4;
    width = static_cast<int>(std::round(210 * k)), height = static_cast<int>(std::round(297 * k));
  }
  render::Picture pic;
  if (doc.part()) {
    auto view = render::view_basis(doc.view().projection);
    render::PictureRequest r{*view, width, height, 1, !doc.view().hide_planes, !doc.view().hide_axes};
    r.line_width = s.only_thin_lines ? 1 : std::max(1, static_cast<int>(std::lround(s.resolution * s.scale / kWindowDpi)));
    pic = render::render_model(doc.part()->result(), r);
  } else {
    pic = render::blank_picture(width, height);
  }
  if (!render::write_png(path, pic.width, pic.height, pic.rgb)) return {false, errc::kExportFailed, {}};
  return {true, 0, {}};
}

}  // namespace hostsim::files
