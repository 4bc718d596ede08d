// SPDX-License-Identifier: MIT
// The triangles inside a plane region given by its boundary: a constrained Delaunay triangulation
// (CGAL) of the boundary's segments, kept where the region is (inside an odd number of boundaries, so
// holes stay open). Plain 2D values only, so CGAL's headers and OpenCASCADE's never meet.
#pragma once

#include <array>
#include <vector>

namespace hostsim::render {

struct PlanePoint {
  double u, v;
};

struct PlaneTriangles {
  std::vector<PlanePoint> points;            // the triangulation's vertices
  std::vector<std::array<int, 3>> triangles;  // indices into points
};

// `chains` are the boundary's pieces, each a polyline whose consecutive points are joined; together
// they close the region's outline and holes. Crossing pieces are split where they cross.
PlaneTriangles triangulate_plane_region(const std::vector<std::vector<PlanePoint>>& chains);

}  // namespace hostsim::render
