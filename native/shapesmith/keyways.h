// SPDX-License-Identifier: MIT
// Parallel-key sizes after GOST 23360-78 for shafts of 6 to 150 mm: one constant table and the lookup
// the keyway and gear tools take their default groove sizes from. Neighbouring rows share their bound,
// and a diameter exactly on a shared bound belongs to the lower row; outside the table the first or the
// last row answers, so the lookup never fails for a number.
#pragma once

#include <array>

namespace orvela::shapesmith {

struct KeywayRow {
  int d0, d1;        // shaft diameter range, mm, both ends inclusive
  double b, h;       // key width (the groove width) and key height
  double t1, t2;     // groove depth in the shaft and in the hub
};

inline constexpr std::array<KeywayRow, 17> kGost23360Keyways{{
    {6, 8, 2.0, 2.0, 1.2, 1.0},        {8, 10, 3.0, 3.0, 1.8, 1.4},     {10, 12, 4.0, 4.0, 2.5, 1.8},
    {12, 17, 5.0, 5.0, 3.0, 2.3},      {17, 22, 6.0, 6.0, 3.5, 2.8},    {22, 30, 8.0, 7.0, 4.0, 3.3},
    {30, 38, 10.0, 8.0, 5.0, 3.3},     {38, 44, 12.0, 8.0, 5.0, 3.3},   {44, 50, 14.0, 9.0, 5.5, 3.8},
    {50, 58, 16.0, 10.0, 6.0, 4.3},    {58, 65, 18.0, 11.0, 7.0, 4.4},  {65, 75, 20.0, 12.0, 7.5, 4.9},
    {75, 85, 22.0, 14.0, 9.0, 5.4},    {85, 95, 25.0, 14.0, 9.0, 5.4},  {95, 110, 28.0, 16.0, 10.0, 6.4},
    {110, 130, 32.0, 18.0, 11.0, 7.4}, {130, 150, 36.0, 20.0, 12.0, 8.4},
}};

// The row whose range holds `d` (the first such row), else the first row below 6 and the last above
// 150 (nan falls through to the last row, as every comparison with it is false).
const KeywayRow& lookup_keyway_row(double d);

}  // namespace orvela::shapesmith
