// SPDX-License-Identifier: MIT
// The solid a region sweeps along a path: the tool of a sweep (kinematic) feature before it is added
// or cut. Along a helix the section keeps its attitude to the helix's axis (the binormal stays on the
// axis), so a section drawn in a plane through the axis sweeps a true screw motion: springs and thread
// grooves stay upright. Along other paths the section follows the path's corrected Frenet frame.
// A region with holes sweeps as its outer loops minus its inner ones, so two concentric circles make a
// tube.
#pragma once

#include <vector>

#include "geometry/body.h"
#include "geometry/outcome.h"
#include "geometry/paths.h"
#include "geometry/profile.h"

namespace hostsim::geometry {

// Refusals: errc::kBadNumber for a path that has no length (a helix without turns, pitch or radius,
// fewer than two distinct points, a corner radius that does not fit its segments); errc::kBadContour
// for a sketch path of curves the host cannot join into one chain; errc::kSelfIntersection for a
// sweep whose solid crosses itself; errc::kBooleanFailed when the kernel fails.
Outcome<Body> sweep_region(const Region& region, const std::vector<PathSpec>& path);

// Whether the path can be built (the same refusals as sweep_region for the path alone).
int check_path(const PathSpec& path);

}  // namespace hostsim::geometry
