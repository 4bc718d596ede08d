// SPDX-License-Identifier: MIT
#include "files/raster_export.h"

#include <cmath>
#include <filesystem>

#include "core/constants.h"
#include "core/error_codes.h"
#include "files/drawing_format_picture.h"
#include "geometry/kernel_guard.h"
#include "geometry/placed.h"
#include "model/assembly.h"
#include "model/drawing.h"
#include "render/model_picture.h"
#include "model/sketch.h"
#include "render/png_file.h"
#include "render/sketch_lines.h"

namespace hostsim::files {
namespace {

constexpr int kWindowWidth = 768, kWindowHeight = 576, kWindowDpi = 96;

render::Vec3 vec(const geometry::Vec3& v) { return {v.x, v.y, v.z}; }

// The construction planes, axes and sketches the window shows: those neither excluded nor hidden,
// and of the sketches only those no later feature consumes (the host hides a sketch an operation
// is built from), each unless the document hides all of its kind.
render::Guides guides_of(model::PartModel& part, const model::ViewState& view) {
  render::Guides g;
  part.regenerate();
  for (size_t i = 1; i < part.features().size(); ++i) {
    const model::Feature& f = *part.features()[i];
    if (f.excluded() || f.hidden()) continue;
    const model::Datum& d = part.checkpoint_at(i).datum;
    if (f.kind() == model::FeatureKind::Sketch) {
      if (view.hide_sketches || !d.plane || !part.dependents(f.id()).empty()) continue;
      for (const auto& o : static_cast<const model::Sketch&>(f).objects())
        for (const auto& line : render::sketch_polylines(o.shape)) {
          std::vector<render::Vec3> world;
          for (const auto& p : line) world.push_back(vec(d.plane->at(p.x, p.y)));
          g.sketch_lines.push_back(std::move(world));
        }
    } else if (d.plane && !view.hide_planes) {
      g.planes.push_back({vec(d.plane->origin), vec(d.plane->u), vec(d.plane->v)});
    } else if (d.axis && !view.hide_axes) {
      g.axes.push_back({vec(d.axis->point), vec(d.axis->dir)});
    }
  }
  return g;
}

}  // namespace

bool raster_size(const RasterSettings& s, int* width, int* height) {
  if (s.resolution < 36 || s.resolution > 1200 || !(s.scale > 0) || !(s.scale <= 10)) return false;
  double k = s.resolution * s.scale / kWindowDpi;
  double w = std::round(kWindowWidth * k), h = std::round(kWindowHeight * k);
  // At most 24 million points (600 dpi at scale 1 is 17 million): the picture and its depth buffer
  // then stay within a few hundred megabytes.
  if (w * h > 24e6) return false;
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
    render::PictureRequest r{*view, width, height, 1, !doc.view().hide_planes, !doc.view().hide_axes, {}};
    r.line_width = s.only_thin_lines ? 1 : std::max(1, static_cast<int>(std::lround(s.resolution * s.scale / kWindowDpi)));
    // The parts are brought up to date first, each feature within a budget of its own; then a fault of
    // the kernel while the bodies are meshed refuses the picture, not the host, and so does a meshing that
    // overruns the budget. An assembly shows its placed components beside its own part's body.
    const model::PlacedContent content = model::placed_content(doc);
    geometry::KernelBudget budget;
    bool drawn = geometry::run_guarded([&] {
      r.guides = guides_of(*doc.part(), doc.view());
      pic = render::render_model(geometry::placed_compound(content.bodies), r);
    });
    if (budget.exceeded()) return {false, errc::kKernelBudget, {}};
    if (!drawn) return {false, errc::kExportFailed, {}};
  } else if (auto drawing = model::find_drawing(doc)) {
    pic = drawing_picture(*drawing, doc.kind() == model::DocumentKind::Drawing, width, height, s.resolution * s.scale / 25.4);
  } else {
    pic = render::blank_picture(width, height);
  }
  if (!render::write_png(path, pic.width, pic.height, pic.rgb)) return {false, errc::kExportFailed, {}};
  return {true, 0, {}};
}

}  // namespace hostsim::files
