// SPDX-License-Identifier: MIT
// The world-plane convention in plain numbers (see world_plane.h).
#include "partwright/world/world_plane.h"

#include <cmath>
#include <numbers>

namespace orvela::partwright {

// Every axis other than "Y" takes the second mapping, so "Z" must be handled by the caller. The
// point (3, 4) becomes (3, -4) on "Y" and (-4, -3) on "X".
std::pair<double, double> world_to_sketch_point(std::string_view axis, double a, double b) {
  if (axis == "Y") return {a, -b};
  return {-b, -a};
}

std::array<std::pair<double, double>, 3> centre_arc_points(double xc, double yc, double r, double start_deg,
                                                           double end_deg, bool ccw) {
  // math.radians(): one product with the constant pi/180, so the points equal the interpreter's.
  constexpr double kDegToRad = std::numbers::pi / 180.0;
  const double a1 = start_deg * kDegToRad;
  double a2 = end_deg * kDegToRad;
  // One turn is added so the sweep runs the right way: 350 to 10 degrees becomes 350 to 370, with
  // the middle at 360. Equal angles give a full circle.
  if (ccw && a2 <= a1) a2 += 2.0 * std::numbers::pi;
  if (!ccw && a2 >= a1) a2 -= 2.0 * std::numbers::pi;
  const double am = (a1 + a2) / 2.0;
  auto at = [&](double a) { return std::pair{xc + r * std::cos(a), yc + r * std::sin(a)}; };
  return {at(a1), at(am), at(a2)};
}

std::string base_plane_of(std::string_view axis) {
  if (axis == "Z") return "XOY";
  if (axis == "Y") return "XOZ";
  return "YOZ";
}

// The comparison is reversed on "X", and p = 0 gives false on every axis.
bool offset_side_flag(std::string_view axis, double p) { return axis == "X" ? p < 0 : p > 0; }

std::string world_direction_word(std::string_view axis, double extent, bool cut, bool through_all, bool symmetric) {
  if (symmetric) return "symmetric";
  if (through_all && cut && std::fabs(extent) < 1e-6) return "both";
  const bool positive = extent > 0;
  bool normal = axis == "X" ? !positive : positive;
  // A cut flips the word again, so a positive cut along "X" ends as "normal".
  if (cut) normal = !normal;
  return normal ? "normal" : "reverse";
}

}  // namespace orvela::partwright
