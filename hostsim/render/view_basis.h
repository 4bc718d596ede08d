// SPDX-License-Identifier: MIT
// The host's standard view projections (ksVP* codes) as screen axes in world coordinates: the world
// direction that runs to the right of the picture, the one that runs up, and the one towards the
// viewer (right x up). The front view looks along -X, the right view along +Y, the top view down
// the Z axis with -X up the picture; the isometric and dimetric views keep Z up.
#pragma once

#include <array>
#include <optional>

namespace hostsim::render {

using Vec3 = std::array<double, 3>;

struct ViewBasis {
  Vec3 right, up, toward;
};

// The basis of the projection numbered `code`; nullopt for a code the host has no projection of.
std::optional<ViewBasis> view_basis(int code);

}  // namespace hostsim::render
