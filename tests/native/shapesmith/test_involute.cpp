// SPDX-License-Identifier: MIT
// The section count of a helical gear's loft, from the twist its helix angle gives over the width.
#include "shapesmith/involute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using orvela::shapesmith::helical_section_count;

// The twist a gear of the given pitch diameter and width gets at a helix angle, as the gear tool works it.
double twist_rad(double helix_deg, double pitch_diameter = 40.0, double width = 20.0) {
  return width * std::tan(helix_deg * (M_PI / 180.0)) / (pitch_diameter * 0.5);
}

TEST(HelicalSectionCount, GrowsWithTheTwistFromThreeToSeven) {
  const double deg = M_PI / 180.0;
  const struct {
    double twist;
    int sections;
  } cases[] = {
      {0.0, 3},        {7.99 * deg, 3},   {8.0 * deg, 4},   {-8.0 * deg, 4}, {16.5 * deg, 5},
      {31.9 * deg, 6}, {32.0 * deg, 7},   {500.0 * deg, 7}, {-1e6, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(helical_section_count(c.twist), c.sections) << c.twist;
}

TEST(HelicalSectionCount, AHelixAtNinetyDegreesEitherWayGivesSeven) {
  // tan(±90°) in floating point is about ±1.6e16: the twist is far beyond any integer.
  for (double helix : {90.0, -90.0, 270.0}) EXPECT_EQ(helical_section_count(twist_rad(helix)), 7) << helix;
  EXPECT_EQ(helical_section_count(twist_rad(15.0)), 4);  // 15.35° of twist
  EXPECT_EQ(helical_section_count(std::numeric_limits<double>::infinity()), 7);
  EXPECT_EQ(helical_section_count(std::numeric_limits<double>::quiet_NaN()), 7);
}

}  // namespace
