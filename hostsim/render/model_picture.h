// SPDX-License-Identifier: MIT
// The host's own software renderer for raster export of a 3D document: the body's faces from its
// OpenCASCADE triangulation, flat-shaded by their angle to the viewer, with the edges that are not
// hidden behind a face drawn over them (z-buffered), framed so the whole model fills the picture
// with a margin. The base planes and axes are drawn unless the document hides them.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/body.h"
#include "render/view_basis.h"

namespace hostsim::render {

struct PictureRequest {
  ViewBasis view;
  int width = 0, height = 0;  // pixels
  int line_width = 1;         // pixels, for edges, planes and axes
  bool show_planes = true, show_axes = true;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top down
};

// The background every picture starts from, and what a sheet without content is.
inline constexpr uint8_t kBackground[3] = {255, 255, 255};

Picture render_model(const geometry::Body& body, const PictureRequest& request);
// A picture of nothing but the background.
Picture blank_picture(int width, int height);

}  // namespace hostsim::render
