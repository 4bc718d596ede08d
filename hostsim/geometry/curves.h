// SPDX-License-Identifier: MIT
// The curves of a sketch as its contours are built from them, in the sketch's own coordinates
// (millimetres). The sketch keeps what the user drew (rectangles, polygons, arcs by angles ...); these are
// the plain curves the host builds faces and axes from.
#pragma once

#include <variant>
#include <vector>

namespace hostsim::geometry {

struct Point2 {
  double x = 0.0, y = 0.0;
};

struct Segment2 {
  Point2 a, b;
};
// The arc from `a` through `m` to `b`; with `a` and `b` at one point, the full circle through `a` and `m`
// (m then lies opposite a).
struct Arc2 {
  Point2 a, m, b;
};
struct Circle2 {
  Point2 c;
  double r = 0.0;
};
// A full ellipse: semi-axis `a` along the direction `angle_deg` from the sketch's x axis, `b` across it.
struct Ellipse2 {
  Point2 c;
  double a = 0.0, b = 0.0, angle_deg = 0.0;
};
// The smooth curve through `points` (a closed one returns to the first point). Where a point's handle
// lies off the point it sets the tangent there; a handle on its point leaves the tangent to the curve.
struct Spline2 {
  std::vector<Point2> points;
  std::vector<Point2> handles;  // one per point, the outgoing handle (x2, y2); may be empty
  bool closed = false;
};
// A rational B-spline of `degree` on uniform clamped knots (periodic when closed).
struct Nurbs2 {
  std::vector<Point2> poles;
  std::vector<double> weights;
  int degree = 3;
  bool closed = false;
};

using Curve2 = std::variant<Segment2, Arc2, Circle2, Ellipse2, Spline2, Nurbs2>;

}  // namespace hostsim::geometry
