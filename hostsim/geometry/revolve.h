// SPDX-License-Identifier: MIT
// The solid a region sweeps turning about an axis in its plane: the tool of a revolution.
#pragma once

#include "geometry/body.h"
#include "geometry/curves.h"
#include "geometry/frame.h"
#include "geometry/outcome.h"
#include "geometry/profile.h"

namespace hostsim::geometry {

// The region turned about the line through `axis.a` towards `axis.b` (sketch coordinates): `forward`
// degrees the right-hand way about that direction and `backward` degrees the other way. A total of 360
// or more is the full turn. Refusals: errc::kDegenerateAxis for an axis without length,
// kContourCrossesAxis when the region lies on both sides of the axis, kBadNumber for a total not above
// 0 or a negative side, kBooleanFailed when the kernel fails.
Outcome<Body> revolve(const Region& region, const Frame& frame, const Segment2& axis, double forward, double backward);

}  // namespace hostsim::geometry
