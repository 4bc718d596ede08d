// SPDX-License-Identifier: MIT
#include "render/sketch_lines.h"

#include <cmath>

namespace hostsim::render {
namespace {

using geometry::Point2;
constexpr int kSegments = 72;  // per full turn
constexpr double kPi = 3.14159265358979323846;

// The tilt angle_deg is in degrees, but t0 and t1 are radians of the ellipse's parameter, measured
// before the tilt. With t1 below t0 the points run clockwise.
std::vector<Point2> ellipse(Point2 c, double a, double b, double angle_deg, double t0, double t1) {
  double ca = std::cos(angle_deg * kPi / 180), sa = std::sin(angle_deg * kPi / 180);
  // A quarter turn gives 72 / 4 = 18 chords, hence 19 points as both ends are included. The floor
  // of 2 keeps a middle point on sweeps of 5 degrees or less.
  int n = std::max(2, static_cast<int>(std::ceil(kSegments * std::fabs(t1 - t0) / (2 * kPi))));
  std::vector<Point2> out;
  for (int k = 0; k <= n; ++k) {
    double t = t0 + (t1 - t0) * k / n, x = a * std::cos(t), y = b * std::sin(t);
    out.push_back({c.x + x * ca - y * sa, c.y + x * sa + y * ca});
  }
  return out;
}

std::vector<Point2> arc(const geometry::Arc2& s) {
  Point2 a = s.a, m = s.m, b = s.b;
  // This has to come before the determinant below, which is zero when a and b coincide and would
  // reduce the circle to a line. Here m is taken as the point opposite a, so the centre is halfway
  // between them.
  if (std::hypot(a.x - b.x, a.y - b.y) <= 1e-9) {  // the full circle through a and m
    Point2 c{(a.x + m.x) / 2, (a.y + m.y) / 2};
    return ellipse(c, std::hypot(a.x - c.x, a.y - c.y), std::hypot(a.x - c.x, a.y - c.y), 0, 0, 2 * kPi);
  }
  // Four times the signed area of triangle a, m, b. Near zero the three points are in line and
  // have no finite circle, so a straight piece stands in and the division by d is avoided.
  double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
  if (std::fabs(d) < 1e-12) return {a, b};
  double a2 = a.x * a.x + a.y * a.y, m2 = m.x * m.x + m.y * m.y, b2 = b.x * b.x + b.y * b.y;
  Point2 c{(a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d,
           (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d};
  double r = std::hypot(a.x - c.x, a.y - c.y);
  double t0 = std::atan2(a.y - c.y, a.x - c.x), tm = std::atan2(m.y - c.y, m.x - c.x), t1 = std::atan2(b.y - c.y, b.x - c.x);
  // Run from a to b the way that passes m.
  auto norm = [](double t) { return std::fmod(std::fmod(t, 2 * kPi) + 2 * kPi, 2 * kPi); };
  // Angles are measured counterclockwise from a, in [0, 2 pi). With a at 0, b at 180 and m at 90
  // degrees, 90 < 180 gives a sweep of +180; with m at 270 the test fails and the sweep is -180.
  bool ccw = norm(tm - t0) < norm(t1 - t0);
  double sweep = ccw ? norm(t1 - t0) : -norm(t0 - t1);
  return ellipse(c, r, r, 0, t0, t0 + sweep);
}

std::vector<Point2> closed(std::vector<Point2> p) {
  if (!p.empty()) p.push_back(p.front());
  return p;
}

}  // namespace

std::vector<std::vector<Point2>> sketch_polylines(const model::SketchShape& shape) {
  if (auto* s = std::get_if<geometry::Segment2>(&shape)) return {{s->a, s->b}};
  if (auto* s = std::get_if<geometry::Circle2>(&shape)) return {ellipse(s->c, s->r, s->r, 0, 0, 2 * kPi)};
  if (auto* s = std::get_if<geometry::Arc2>(&shape)) return {arc(*s)};
  if (auto* s = std::get_if<geometry::Ellipse2>(&shape)) return {ellipse(s->c, s->a, s->b, s->angle_deg, 0, 2 * kPi)};
  if (auto* s = std::get_if<model::SketchRectangle>(&shape)) {
    double ca = std::cos(s->angle_deg * kPi / 180), sa = std::sin(s->angle_deg * kPi / 180);
    // u and v are the sides as vectors, v a quarter turn counterclockwise from u: width 4, height
    // 2 at 90 degrees give u = (0, 4), v = (-2, 0).
    Point2 o = s->corner, u{s->width * ca, s->width * sa}, v{-s->height * sa, s->height * ca};
    return {closed({o, {o.x + u.x, o.y + u.y}, {o.x + u.x + v.x, o.y + u.y + v.y}, {o.x + v.x, o.y + v.y}})};
  }
  if (auto* s = std::get_if<model::SketchPolygon>(&shape)) {
    if (s->count < 3) return {};
    // With describe set, radius reaches the middle of a side, so the corners lie further out: 6
    // sides at radius 10 put them at 10 / cos(30 degrees), about 11.55.
    double r = s->describe ? s->radius / std::cos(kPi / s->count) : s->radius;
    // Turning back by half a side's angle puts the middle of the first side, rather than a corner,
    // at angle_deg.
    double a0 = s->angle_deg * kPi / 180 - (s->describe ? kPi / s->count : 0);
    std::vector<Point2> p;
    for (int k = 0; k < s->count; ++k)
      p.push_back({s->centre.x + r * std::cos(a0 + 2 * kPi * k / s->count), s->centre.y + r * std::sin(a0 + 2 * kPi * k / s->count)});
    return {closed(std::move(p))};
  }
  if (auto* s = std::get_if<geometry::Spline2>(&shape)) return {s->closed ? closed(s->points) : s->points};
  if (auto* s = std::get_if<geometry::Nurbs2>(&shape)) return {s->closed ? closed(s->poles) : s->poles};
  return {};
}

}  // namespace hostsim::render
