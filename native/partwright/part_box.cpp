// SPDX-License-Identifier: MIT
// Validation and rounding of the host's overall box of a part, and the rounding of every box and size
// the tools report.
#include "partwright/part_box.h"

#include <cmath>

#include "common/pycompat.h"

namespace orvela::partwright {

double round_for_result(double value, int places) {
  // Adding zero turns -0.0 into 0.0 and leaves every other value as it is.
  return py_round(value, places) + 0.0;
}

std::optional<PartBox> part_box_from_corners(const std::array<double, 6>& c) {
  for (double v : c) {
    if (!std::isfinite(v) || !(std::fabs(v) < 1e9)) return std::nullopt;
  }
  for (int i = 0; i < 3; ++i) {
    if (!(c[i + 3] >= c[i])) return std::nullopt;
  }
  PartBox b;
  for (int i = 0; i < 3; ++i) {
    b.min[i] = round_for_result(c[i], 3);
    b.max[i] = round_for_result(c[i + 3], 3);
    b.size[i] = round_for_result(b.max[i] - b.min[i], 3);
  }
  return b;
}

}  // namespace orvela::partwright
