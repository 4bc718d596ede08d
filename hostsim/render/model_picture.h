// SPDX-License-Identifier: MIT
// The host's own software renderer for raster export of a 3D document: the body's faces from facets
// made for pictures (render/face_mesh.h), flat-shaded by their angle to the viewer, with the edges that are not
// hidden behind a face drawn over them (z-buffered), framed so the whole model fills the picture
// with a margin. The origin's planes and axes, construction planes and axes and sketches are drawn
// as the request asks.
#pragma once

#include <cstdint>
#include <vector>

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

#include "geometry/body.h"
#include "render/view_basis.h"

namespace hostsim::render {

// What the window shows besides the body: construction planes (drawn as squares about their
// origin, sized to the model), construction axes (drawn from their point along their direction) and
// the curves of sketches, all in world coordinates.
struct PlaneGuide {
  Vec3 origin, u, v;
};
struct AxisGuide {
  Vec3 point, dir;
};
struct Guides {
  std::vector<PlaneGuide> planes;
  std::vector<AxisGuide> axes;
  std::vector<std::vector<Vec3>> sketch_lines;
};

struct PictureRequest {
  ViewBasis view;
  int width = 0, height = 0;  // pixels
  int line_width = 1;         // pixels, for edges, planes, axes and sketches
  bool show_planes = true, show_axes = true;  // those of the origin
  Guides guides;  // shown as they are given
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top down
};

// The background every picture starts from, and what a sheet without content is.
inline constexpr uint8_t kBackground[3] = {255, 255, 255};

// The tolerances a body is meshed with for a picture: a linear deflection of a thousandth of its
// box's diagonal (about a pixel at 150 dpi of a model zoomed to the window, covered by the edges
// drawn over it; never below kMinDeflection mm) and an angular one of 0.3 rad, which keeps small
// holes round and curved faces evenly shaded.
inline constexpr double kMinDeflection = 1e-3, kAngularDeflection = 0.3;
double picture_deflection(const Bnd_Box& box);

// Triangulates `shape` with OpenCASCADE's general mesher at the picture's tolerances, the
// triangulation staying on the shape: how pictures were meshed before they had their own facets
// (render/face_mesh.h), kept as the baseline the meshing benchmark measures them against.
void mesh_with_kernel(const TopoDS_Shape& shape, double deflection);

// Pictures drawn from OpenCASCADE's facets (on) or their own (off, the default): lets a test compare
// a picture with what the old meshing drew.
void draw_with_kernel_facets(bool on);

Picture render_model(const geometry::Body& body, const PictureRequest& request);
// A picture of nothing but the background.
Picture blank_picture(int width, int height);

}  // namespace hostsim::render
