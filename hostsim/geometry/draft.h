// SPDX-License-Identifier: MIT
// Face drafts: planar faces of the body tilted about the line where they meet a neutral plane. With
// `narrowing_along` the unit normal of the neutral plane (or its opposite), a positive angle narrows the
// body going along that direction: a box's side walls drafted from its bottom plane lean inwards as they
// rise.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/body.h"
#include "geometry/frame.h"
#include "geometry/outcome.h"

namespace hostsim::geometry {

// Refusals: errc::kObjectNotFound for no face; errc::kBadFace for a face the body lacks or one that is
// not planar; errc::kBadNumber for an angle not in (0, 90) degrees; errc::kBooleanFailed when the
// kernel cannot draft the faces.
Outcome<Body> draft_faces(const Body& before, const std::vector<int64_t>& faces, const Frame& neutral,
                          Vec3 narrowing_along, double angle_deg);

}  // namespace hostsim::geometry
