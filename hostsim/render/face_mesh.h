// SPDX-License-Identifier: MIT
// The triangles a picture draws a body with, made for pictures alone: a plane by a constrained Delaunay
// triangulation of its exact outline and holes (CGAL), a cylinder, cone, sphere or torus face bounded
// along its parameter lines by a grid in its parameters, each spacing the largest that keeps the chord
// within the deflection (about a pixel) and the angle within kAngularDeflection; only other faces go
// through OpenCASCADE's general mesher. A plate pierced by hundreds of holes is mostly two planes and
// those analytic walls, where the general mesher spent seconds. The triangles are kept per body (the
// four views of a sheet and later pictures share them); they are never stored on the shape, so a file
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

// The facets of every face of `shape` at the linear deflection given (world coordinates).
std::shared_ptr<const std::vector<Facet>> picture_facets(const TopoDS_Shape& shape, double deflection);

}  // namespace hostsim::render
