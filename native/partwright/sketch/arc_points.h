// SPDX-License-Identifier: MIT
// A centre arc (centre, radius, start and end angle, direction) as the three points the host draws an
// arc through, and its sweep. The drawn arc and the contour check must agree on the arc's ends to the
// last bit, so both take them from here.
#pragma once

#include <utility>

namespace orvela::partwright {

struct ArcPoints {
  std::pair<double, double> start;
  std::pair<double, double> mid;  // halfway along the swept arc
  std::pair<double, double> end;
  double sweep_deg;               // in (0, 360]; a full turn for equal angles
};

// The arc from `a1_deg` to `a2_deg` about (xc, yc) with radius r, counter-clockwise when `ccw`. The end
// angle is moved by whole turns onto the travelled side of the start angle, within one turn; angles of a
// magnitude above one million degrees are first reduced by whole turns, so the stepping stays short.
// Throws std::invalid_argument (a Russian message) when any argument is not finite.
ArcPoints arc_center_to_3pts(double xc, double yc, double r, double a1_deg, double a2_deg, bool ccw);

// Whether a sweep is a whole turn (within the stepping tolerance): such an arc is drawn as a circle,
// because an arc through three points whose first and last coincide is no arc.
bool is_full_turn(double sweep_deg);

}  // namespace orvela::partwright
