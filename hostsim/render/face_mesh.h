// SPDX-License-Identifier: MIT
// The triangles a picture draws a body with, made for pictures alone: a plane by a constrained Delaunay
// triangulation of its exact outline and holes (CGAL), a cylinder, cone, sphere or torus face bounded
// along its parameter lines by a grid in its parameters, each spacing the largest that keeps the chord
// within the deflection (about a pixel) and the angle within kAngularDeflection; only other faces go
// through OpenCASCADE's general mesher. A plate pierced by hundreds of holes is mostly two planes and
// those analytic walls, where the general mesher spent seconds. The triangles are kept per body (the
// four views of a sheet and later pictures share them, with the edges' polylines); they are never stored on the shape, so a file
// export meshes the body as it always did.
#pragma once

#include <memory>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "render/view_basis.h"

namespace hostsim::render {

struct Facet {
  Vec3 p[3];
};

// What a picture draws of a body: its facets and, as polylines, its edges (lines by their ends, curves
// by 72 steps), in world coordinates.
struct BodyDrawing {
  double box[6] = {0, 0, 0, 0, 0, 0};  // the kernel's box of the geometry: x0, y0, z0, x1, y1, z1
  double deflection = 0;               // picture_deflection of that box
  std::vector<Facet> facets;            // counter-clockwise seen from outside the body
  bool closed = false;                  // the faces close up, so no facet is seen from behind
  std::vector<std::vector<Vec3>> edges;
};

// Appends the facets of the triangulations OpenCASCADE's mesher left on the faces of `meshed`, turned
// outward.
void append_triangulation_facets(const TopoDS_Shape& meshed, std::vector<Facet>& out);

// The drawing of `shape`: its box, taken from the geometry (never from a triangulation, so it does not
// drift from one picture to the next), and its facets at the deflection that box gives.
std::shared_ptr<const BodyDrawing> body_drawing(const TopoDS_Shape& shape);

}  // namespace hostsim::render
