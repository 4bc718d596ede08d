// SPDX-License-Identifier: MIT
// Copies of a solid moved or mirrored in the world, and the body they make together with an earlier
// one: what patterns and mirrors build from the solids of the features they copy (or, for a feature that
// reshapes the body in place, from the material it changed). A copy is the same
// OpenCASCADE solid under another placement (turns and shifts share the geometry; only a mirror, which
// turns the solid inside out, rebuilds it), so n copies cost n placements, not n solids.
#pragma once

#include <vector>

#include "geometry/body.h"
#include "geometry/boolean.h"
#include "geometry/frame.h"
#include "geometry/outcome.h"

namespace hostsim::geometry {

// A rigid motion or a mirror of the world.
struct Motion {
  enum class Kind { Turn, Shift, Reflect };
  Kind kind = Kind::Shift;
  Axis axis;       // Turn: about this line, right-hand rule about its direction
  double degrees = 0.0;
  Vec3 by;         // Shift: by this vector
  Frame plane;     // Reflect: in the plane through plane.origin with normal plane.n

  static Motion turn(const Axis& axis, double degrees);
  static Motion shift(Vec3 by);
  static Motion reflect(const Frame& plane);
};

// `solid` placed by `motion`, as a body of unnumbered faces (an operation's tool, as extrude() gives).
// errc::kInvalidOperation for an axis or plane without a direction.
Outcome<Body> moved_copy(const Body& solid, const Motion& motion);

// `before` with every body of `copies` (unnumbered) added or cut out, numbered as combine() numbers its
// result (the copies' new faces and edges in copy order). The copies go into the body in layers of
// copies apart from each other, one boolean operation per layer; a pattern's copies touch only their
// neighbours, so a few operations take any number of copies, and the cost grows with the number of
// copies rather than with its square. A cut copy that misses the body leaves it as it was (a pattern may
// run past the edge of the part); errc::kNoBaseBody for a cut with no body at all,
// errc::kBooleanFailed when the kernel fails.
Outcome<Body> combine_copies(const Body& before, const std::vector<Body>& copies, CombineKind kind);

// What a feature that reshapes the body in place (a fillet, a chamfer) changed: the material of
// `after` outside `before` (added, as a concave edge's fillet adds it) and of `before` outside `after`
// (removed, as a convex edge's fillet or any chamfer cuts it away), each an unnumbered body, empty when
// there is none. Adding the one and cutting the other out elsewhere makes the same change there.
// errc::kNoBaseBody when `after` is empty, errc::kBooleanFailed when the kernel fails.
struct ChangedMaterial {
  Body added;
  Body removed;
};
Outcome<ChangedMaterial> changed_material(const Body& before, const Body& after);

}  // namespace hostsim::geometry
