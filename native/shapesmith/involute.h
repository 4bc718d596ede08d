// SPDX-License-Identifier: MIT
// The closed outline of an external involute spur gear after the basic rack of GOST 13755-81 (addendum
// 1, dedendum 1.25), with profile shift, as a polygon: per tooth a run along the root circle, the left
// flank, one tip point, the right flank. The flank points are spaced evenly in the involute's roll
// parameter, so they crowd near the base circle where the flank bends most. A tooth whose flanks would
// meet below the tip circle is cut down to a small flat 0.008 rad either side of its centre line, so the
// outline never crosses itself. Plain computation: no host, no Python.
#pragma once

#include <array>
#include <vector>

namespace orvela::shapesmith {

struct GearOutline {
  std::vector<std::array<double, 2>> points;  // rounded to 5 decimals, counter-clockwise, not closed
  double pitch_diameter = 0, tip_radius = 0, root_radius = 0, base_radius = 0;
};

// `teeth` >= 1 and `module` > 0 are the caller's to guarantee. Points closer than 1e-4 mm to the
// previously stored one are dropped.
GearOutline involute_gear_outline(double module, long long teeth, double pressure_angle_rad, double shift_x,
                                  double rotation_rad, double cx, double cy, long long pts_per_flank);

// How many sections the loft of a helical gear takes for a twist of `twist_rad` across its width: three,
// one more for every whole 8° of twist, at most seven. The count is worked out in floating point and
// clamped before it becomes an integer: a helix angle of ±90° twists the gear by some 1e16 rad, far
// beyond any integer. So ±90° gives seven, and so does a twist that is not a number.
int helical_section_count(double twist_rad);

}  // namespace orvela::shapesmith
