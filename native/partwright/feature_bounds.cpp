// SPDX-License-Identifier: MIT
// Feature-bounds arithmetic and the words that name the whole part as a reference.
#include "partwright/feature_bounds.h"

#include "partwright/part_box.h"

namespace orvela::partwright {

// Turns two bounds per axis into ordered, rounded bounds with their size and centre, and
// recognises the words that stand for the whole part.
double rounded_centre(double lower, double upper) { return round_for_result(0.5 * (lower + upper), 3); }

FeatureBoundsNumbers feature_bounds_numbers(const std::array<std::array<double, 2>, 3>& given) {
  FeatureBoundsNumbers n;
  for (int i = 0; i < 3; ++i) {
    const double a = given[i][0], b = given[i][1];
    n.lower[i] = round_for_result(b < a ? b : a, 3);
    n.upper[i] = round_for_result(b > a ? b : a, 3);
  }
  for (int i = 0; i < 3; ++i) {
    // Rounded again because subtracting rounded doubles can leave a binary tail: 0.3 - 0.1 is
    // 0.19999999999999998.
    n.size[i] = round_for_result(n.upper[i] - n.lower[i], 3);
    n.centre[i] = rounded_centre(n.lower[i], n.upper[i]);
  }
  return n;
}

// The comparison is exact, and an empty key counts as the whole part.
bool is_model_reference(std::string_view key) {
  for (std::string_view w : {"", "model", "part", "body", "all", "деталь", "модель"}) {
    if (key == w) return true;
  }
  return false;
}

}  // namespace orvela::partwright
