// SPDX-License-Identifier: MIT
// The world box of a set of 2D shapes drawn on a world plane and extruded along its normal, estimated
// from the shapes themselves: the world-space profile builder records this box for a feature instead of
// reading one back from the host. Four kinds are estimated coarsely on purpose (a slot by its two arc
// centres, a polygon by its circle, a centre arc by its whole circle, a three-point arc by its points).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "partwright/sketch/shape_record.h"

namespace orvela::partwright {

// The plane coordinates a shape contributes: first coordinates (u) and second coordinates (v).
struct PlaneExtents {
  std::vector<double> u;
  std::vector<double> v;
};

// Adds the coordinates of one shape, read through the one record reader (every read fails as that read
// fails there, and the failure passes through the estimate unchanged); a type outside the estimated
// kinds adds nothing.
void add_shape_extents(const ShapeReader& shape, PlaneExtents& extents);

struct WorldBox {
  double x0, x1, y0, y1, z0, z1;
};

// The box of the gathered extents on the plane normal to `plane_axis` at `plane_coord`, extruded by
// `extent` (split evenly about the plane when `symmetric`). An axis text that upper-cases to "Z" or "Y"
// names those axes; any other text stands for X. An empty list of either coordinate gives 0.0 .. 0.0.
WorldBox world_box_of_extents(const PlaneExtents& extents, std::string_view plane_axis, double plane_coord,
                              double extent, bool symmetric);

}  // namespace orvela::partwright
