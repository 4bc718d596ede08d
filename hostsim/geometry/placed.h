// SPDX-License-Identifier: MIT
// Bodies placed side by side, as an assembly shows its components: each a body of its own document moved
// by the component's placement, with its own part's density. What the host measures and writes of an
// assembly is made of these: one body holding every placed solid (for pictures and exchange files, each
// component a solid of its own) and the mass properties summed over them with their densities.
#pragma once

#include <vector>

#include "geometry/body.h"
#include "geometry/frame.h"
#include "geometry/measure.h"

namespace hostsim::geometry {

struct PlacedBody {
  Body body;             // in its own document's coordinates
  Vec3 at;               // where that document's origin lies
  double density = 1.0;  // g/cm³
};

// The placed bodies as one body, each solid moved by its placement (the same solid under another
// location, not a copy), in the order given. A single body at the origin is that body itself; none with
// a solid gives the empty body. The bodies made for the last few lists are kept, so the pictures of one
// assembly share their facets as the pictures of one part do.
Body placed_compound(const std::vector<PlacedBody>& bodies);

// The mass properties of the placed bodies together. `m` holds the summed volume and area, the centre
// of mass (each body's centre moved by its placement, weighted by its mass) and the moments and products
// of inertia about axes through that centre parallel to the world axes, each body's weighted by its
// density (g/cm³·mm^5); `mass` is Σ density·volume (g/cm³·mm³, so kg after dividing by 1e6).
struct PlacedMass {
  MassProperties m;
  double mass = 0.0;
};
PlacedMass placed_mass(const std::vector<PlacedBody>& bodies);

}  // namespace hostsim::geometry
