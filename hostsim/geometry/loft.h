// SPDX-License-Identifier: MIT
// The solid through two or more sections: the tool of a loft feature. The surface is smooth through
// the sections (not ruled), so two sections give straight walls and more give a curved skin. Each
// section is the region of one sketch; sections must have the same number of loops, and a section with
// holes lofts as its outer loops minus its inner ones.
#pragma once

#include <array>
#include <vector>

#include "geometry/body.h"
#include "geometry/outcome.h"
#include "geometry/profile.h"

namespace hostsim::geometry {

// Refusals: errc::kBadNumber for fewer than two sections; errc::kBadContour for sections of different
// loop counts; errc::kBooleanFailed when the kernel fails or gives no valid solid.
Outcome<Body> loft_regions(const std::vector<Region>& sections, bool closed);

// The same loft through closed polygons given by their 3D vertices, straight from the kernel with the
// host's flags and no sketch or region on the way: the baseline of the loft benchmark. The volume
// and optimal box of the result, or nullopt when the kernel fails.
struct LoftMeasure {
  double volume = 0.0;
  std::array<double, 6> box{};
};
std::optional<LoftMeasure> loft_polygons_measured(const std::vector<std::vector<Vec3>>& polygons);

}  // namespace hostsim::geometry
