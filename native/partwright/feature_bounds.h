// SPDX-License-Identifier: MIT
// The numbers of a feature-bounds record: the world box of a feature as the builders record it. Bounds
// may be given in either order; every number is rounded to 3 decimals, and the sizes and centres are
// taken from the rounded bounds (so a size is never computed from the unrounded input).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orvela::partwright {

struct FeatureBoundsNumbers {
  std::array<double, 3> lower;   // x0, y0, z0
  std::array<double, 3> upper;   // x1, y1, z1
  std::array<double, 3> size;    // dx, dy, dz
  std::array<double, 3> centre;  // cx, cy, cz
};

// The record's numbers from the two given bounds of each axis, {x0, x1}, {y0, y1}, {z0, z1}: the lower
// bound keeps the first-given value unless the second is strictly smaller, the upper bound likewise.
FeatureBoundsNumbers feature_bounds_numbers(const std::array<std::array<double, 2>, 3>& given);

// The centre of a rounded interval, rounded like the registry rounds.
double rounded_centre(double lower, double upper);

// Whether a normalised reference (stripped, lower-cased) stands for the whole part.
bool is_model_reference(std::string_view key);

}  // namespace orvela::partwright
