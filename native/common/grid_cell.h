// SPDX-License-Identifier: MIT
// A cell of a uniform grid in space and its hash: indexes that find what lies near a point among
// thousands (a lost face's place, a seam's cylinder) file things by the cell they fall in. The caller
// keeps coordinates / size far inside the range of int64.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvela {

struct GridCell {
  int64_t x, y, z;
  bool operator==(const GridCell&) const = default;
};

struct GridCellHash {
  size_t operator()(const GridCell& c) const {
    uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(c.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(c.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

// The cell of cells `size` wide that holds (x, y, z).
inline GridCell grid_cell(double x, double y, double z, double size) {
  return {static_cast<int64_t>(std::floor(x / size)), static_cast<int64_t>(std::floor(y / size)),
          static_cast<int64_t>(std::floor(z / size))};
}

}  // namespace orvela
