// SPDX-License-Identifier: MIT
// The solid a region sweeps along its plane's normal: the tool of an extrusion before it is added to
// or cut from the part's body.
#pragma once

#include <optional>

#include "geometry/body.h"
#include "geometry/frame.h"
#include "geometry/outcome.h"
#include "geometry/profile.h"

namespace hostsim::geometry {

// How far the sweep goes on one side of the sketch plane, and how its walls lean.
struct ExtrudeSide {
  double depth = 0.0;      // mm, > 0
  double draft_deg = 0.0;  // the walls lean by this angle from the sweep direction
  bool draft_outward = false;  // true: the section grows away from the sketch plane; false: it shrinks
};

// The region swept `forward` along the frame's normal and `backward` against it (either may be
// absent, not both). A side without draft and its partner without draft make one prism; drafted sides
// are swept apart, each leaning from the sketch plane, and joined. errc::kBadNumber for a depth not
// above 0 or a draft of 90 degrees or more; errc::kBooleanFailed when the kernel fails.
Outcome<Body> extrude(const Region& region, const Frame& frame, const std::optional<ExtrudeSide>& forward,
                      const std::optional<ExtrudeSide>& backward);

// How far from the plane of `frame`, along `sense` times its normal, the body reaches beyond its
// farthest point, with a margin: the depth of a sweep through all of it. Not above 0 when the body
// lies wholly behind the plane on that side (nothing to go through); nullopt for an empty body.
std::optional<double> through_all_depth(const Body& body, const Frame& frame, double sense);

}  // namespace hostsim::geometry
