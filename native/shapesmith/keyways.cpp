// SPDX-License-Identifier: MIT
#include "shapesmith/keyways.h"

namespace orvela::shapesmith {

// Finds a shaft's keyway row by scanning upwards, so 8 stops at the 6 to 8 row.
const KeywayRow& lookup_keyway_row(double d) {
  for (const auto& row : kGost23360Keyways) {
    if (row.d0 <= d && d <= row.d1) return row;
  }
  return d < 6 ? kGost23360Keyways.front() : kGost23360Keyways.back();
}

}  // namespace orvela::shapesmith
