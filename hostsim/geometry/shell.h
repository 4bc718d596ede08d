// SPDX-License-Identifier: MIT
// Hollowing a body into a thin-walled shell: the kernel's thick-solid builder with chosen faces
// removed, so the shell is open there. Walls meet in sharp corners (the offset faces are intersected,
// not rounded), as a box hollowed outwards is again a box.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/body.h"
#include "geometry/outcome.h"

namespace hostsim::geometry {

namespace shell_errc {
inline constexpr int kShellFailed = 48;    // the kernel could not make the shell
inline constexpr int kTooThick = 49;       // a wall thicker than the body can hold
}  // namespace shell_errc

// `before` turned into a shell of wall `thickness`, the wall growing into the material (`inward`) or
// out of it, open at the faces `open_face_ids` (none: a closed hollow body). Refused with
// errc::kNoBaseBody for an empty body, errc::kBadNumber for a thickness not above 0, errc::kBadFace for
// a face id the body lacks, kTooThick when an inward wall of that thickness leaves no room inside the
// body, kShellFailed when the kernel fails otherwise.
Outcome<Body> shell_body(const Body& before, const std::vector<int64_t>& open_face_ids, double thickness, bool inward);

}  // namespace hostsim::geometry
