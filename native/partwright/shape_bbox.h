// SPDX-License-Identifier: MIT
// The world box of a set of 2D shapes drawn on a world plane and extruded along its normal, estimated
// from the shapes themselves: the world-space profile builder records this box for a feature instead of
// reading one back from the host. Four kinds are estimated coarsely on purpose (a slot by its two arc
// centres, a polygon by its circle, a centre arc by its whole circle, a three-point arc by its points).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvela::partwright {

// One shape dictionary as the estimate reads it. The binding implements it over the caller's object;
// every read fails the way the same read fails there (a missing required key, a value that float()
// refuses, a point with fewer than two items), and the failure passes through the estimate unchanged.
class ShapeFields {
 public:
  virtual ~ShapeFields() = default;
  // str() of the value under `key`, or `fallback` when the key is missing.
  virtual std::string text_or(std::string_view key, std::string_view fallback) const = 0;
  virtual bool has(std::string_view key) const = 0;
  // The truth value under `key`; false when the key is missing.
  virtual bool truthy(std::string_view key) const = 0;
  // float() of the value under a required key.
  virtual double number(std::string_view key) const = 0;
  // float() of the value under `key`, or `fallback` when the key is missing.
  virtual double number_or(std::string_view key, double fallback) const = 0;
  // float() of items 0 and 1 of each point listed under `key`; a missing or false value lists none.
  virtual std::vector<std::pair<double, double>> points(std::string_view key) const = 0;
};

// The plane coordinates a shape contributes: first coordinates (u) and second coordinates (v).
struct PlaneExtents {
  std::vector<double> u;
  std::vector<double> v;
};

// Adds the coordinates of one shape; a type outside the estimated kinds adds nothing.
void add_shape_extents(const ShapeFields& shape, PlaneExtents& extents);

struct WorldBox {
  double x0, x1, y0, y1, z0, z1;
};

// The box of the gathered extents on the plane normal to `plane_axis` at `plane_coord`, extruded by
// `extent` (split evenly about the plane when `symmetric`). An axis text that upper-cases to "Z" or "Y"
// names those axes; any other text stands for X. An empty list of either coordinate gives 0.0 .. 0.0.
WorldBox world_box_of_extents(const PlaneExtents& extents, std::string_view plane_axis, double plane_coord,
                              double extent, bool symmetric);

}  // namespace orvela::partwright
