// SPDX-License-Identifier: MIT
// The paths a sweep follows, as plain numbers: a cylindrical or conic helix, a 3D polyline with
// rounded corners or a spline through 3D points, or a sketch's curves on its plane. The model's curve
// features evaluate to these; geometry/sweep.h turns them into the kernel's wires.
#pragma once

#include <variant>
#include <vector>

#include "geometry/curves.h"
#include "geometry/frame.h"

namespace hostsim::geometry {

// A helix about the line through `base` along `axis` (a unit vector). Its first point lies at radius r0
// in the direction `start` (a unit vector perpendicular to `axis`); it climbs `pitch` per turn along
// `axis` for `turns` turns, winding right-handed about `axis` when `right_hand`, and its radius grows
// linearly from r0 to r1 over the whole height.
struct HelixPath {
  Vec3 base, axis{0, 0, 1}, start{1, 0, 0};
  double r0 = 0.0, r1 = 0.0, pitch = 0.0, turns = 0.0;
  bool right_hand = true;
};

// A polyline through `points` whose vertex i is rounded by a tangent arc of radius radii[i] (0: a
// sharp corner; end vertices of an open polyline are never rounded), or with `spline` the smooth
// interpolating curve through the points.
struct PointPath {
  std::vector<Vec3> points;
  std::vector<double> radii;
  bool closed = false;
  bool spline = false;
};

struct SketchPath {
  Frame frame;
  std::vector<Curve2> curves;
};

using PathSpec = std::variant<HelixPath, PointPath, SketchPath>;

}  // namespace hostsim::geometry
