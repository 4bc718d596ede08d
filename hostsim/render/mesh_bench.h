// SPDX-License-Identifier: MIT
// The host's benchmark of meshing alone: how long OpenCASCADE takes to triangulate a body with the
// tolerances of a picture (model_picture.h, mesh_with_kernel). A benchmark of raster export
// compares a whole picture against it, measured in the same host on the same body.
#pragma once

#include <TopoDS_Shape.hxx>

namespace hostsim::render {

struct MeshTiming {
  double median_seconds = 0.0;  // one triangulation of a fresh copy, median over the runs
  double min_seconds = 0.0;
  int faces = 0;                // of the body, to check what was meshed
  int triangles = 0;            // of the last run
};

// Triangulates `repeat` copies of `shape` that carry no mesh yet, timing the meshing alone. Throws
// std::invalid_argument for an empty shape or a repeat below 1.
MeshTiming time_picture_meshing(const TopoDS_Shape& shape, int repeat);

}  // namespace hostsim::render
