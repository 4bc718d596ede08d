// SPDX-License-Identifier: MIT
// The part's overall box from the host's answer. The host answers a part without a body with
// meaningless corners (of the order of 1e+300), so only a clean, finite, ordered box is accepted; the
// tools then report one fixed empty form instead.
#pragma once

#include <array>
#include <optional>

namespace orvela::partwright {

struct PartBox {
  std::array<double, 3> min;   // lower corner, mm, rounded to 3 decimals
  std::array<double, 3> max;   // upper corner, mm, rounded to 3 decimals
  std::array<double, 3> size;  // max - min of the rounded corners, rounded to 3 decimals again
};

// round(value, places) as Python rounds, with a negative zero given as 0.0: a coordinate a hair
// below zero rounds to -0.0, which results would show as "-0.0" where the part starts at zero.
double round_for_result(double value, int places);

// The box of the corners x0, y0, z0, x1, y1, z1 (in that order), or nullopt when a corner is not finite,
// is 1e9 or more in magnitude, or an upper corner lies below its lower one.
std::optional<PartBox> part_box_from_corners(const std::array<double, 6>& corners);

}  // namespace orvela::partwright
