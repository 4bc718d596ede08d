// SPDX-License-Identifier: MIT
// Centre arcs as three points. The end angle is stepped by whole turns exactly as the arithmetic has
// always done it (repeated addition, tolerance 1e-9 rad), so arcs of ordinary angles keep their points.
#include "partwright/sketch/arc_points.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "common/pyfmt.h"

namespace orvela::partwright {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kTol = 1e-9;
// Beyond this magnitude a whole turn is reduced away before stepping; below it the stepping takes at
// most a few thousand steps and a turn still changes the angle's value.
constexpr double kLargeAngleDeg = 1e6;

// math.radians and math.degrees: one multiplication by the rounded factor, so the points agree with
// the same arithmetic written in Python to the last bit.
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
double radians(double deg) { return deg * kDegToRad; }
double degrees(double rad) { return rad * kRadToDeg; }

double reduce_large(double deg) { return std::fabs(deg) > kLargeAngleDeg ? std::fmod(deg, 360.0) : deg; }

}  // namespace

ArcPoints arc_center_to_3pts(double xc, double yc, double r, double a1_deg, double a2_deg, bool ccw) {
  if (!std::isfinite(xc) || !std::isfinite(yc) || !std::isfinite(r) || !std::isfinite(a1_deg) ||
      !std::isfinite(a2_deg)) {
    throw std::invalid_argument("Параметры дуги должны быть конечными числами (xc=" + py_float_repr(xc) +
                                ", yc=" + py_float_repr(yc) + ", radius=" + py_float_repr(r) +
                                ", start_angle_deg=" + py_float_repr(a1_deg) +
                                ", end_angle_deg=" + py_float_repr(a2_deg) + ").");
  }
  const double a1 = radians(reduce_large(a1_deg));
  double a2 = radians(reduce_large(a2_deg));
  if (ccw) {
    while (a2 <= a1 + kTol) a2 += kTwoPi;
    while (a2 - a1 > kTwoPi + kTol) a2 -= kTwoPi;
  } else {
    while (a2 >= a1 - kTol) a2 -= kTwoPi;
    while (a1 - a2 > kTwoPi + kTol) a2 += kTwoPi;
  }
  const double am = 0.5 * (a1 + a2);
  ArcPoints p;
  p.sweep_deg = std::fabs(degrees(a2 - a1));
  p.start = {xc + r * std::cos(a1), yc + r * std::sin(a1)};
  p.mid = {xc + r * std::cos(am), yc + r * std::sin(am)};
  p.end = {xc + r * std::cos(a2), yc + r * std::sin(a2)};
  return p;
}

bool is_full_turn(double sweep_deg) { return std::fabs(radians(sweep_deg) - kTwoPi) <= kTol; }

}  // namespace orvela::partwright
