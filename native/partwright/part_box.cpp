// SPDX-License-Identifier: MIT
// Validation and rounding of the host's overall box of a part.
#include "partwright/part_box.h"

#include <cmath>

#include "common/pycompat.h"

namespace orvela::partwright {

std::optional<PartBox> part_box_from_corners(const std::array<double, 6>& c) {
  for (double v : c) {
    if (!std::isfinite(v) || !(std::fabs(v) < 1e9)) return std::nullopt;
  }
  for (int i = 0; i < 3; ++i) {
    if (!(c[i + 3] >= c[i])) return std::nullopt;
  }
  PartBox b;
  for (int i = 0; i < 3; ++i) {
    b.min[i] = py_round(c[i], 3);
    b.max[i] = py_round(c[i + 3], 3);
    b.size[i] = py_round(b.max[i] - b.min[i], 3);
  }
  return b;
}

}  // namespace orvela::partwright
