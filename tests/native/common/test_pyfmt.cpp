// SPDX-License-Identifier: MIT
// py_float_repr against the texts CPython 3.13's repr() gives for the same doubles. The JSON writer's tests
// compare finite values with CPython itself on random doubles; this table also holds the texts JSON never
// shows (inf, nan) and the edges of the switch between fixed and exponent notation.
#include "common/pyfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(PyFloatRepr, MatchesCPythonRepr) {
  const std::vector<std::pair<double, const char*>> cases = {
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNaN, "nan"},
      {-kNaN, "nan"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123.0, "123.0"},
      {1e22, "1e+22"},
      {1.5e-07, "1.5e-07"},
      {12.5, "12.5"},
      {-2.5e-300, "-2.5e-300"},
      {9223372036854775808.0, "9.223372036854776e+18"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(orvela::py_float_repr(x), text) << text;
}

}  // namespace
