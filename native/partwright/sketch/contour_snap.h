// SPDX-License-Identifier: MIT
// Endpoint snapping and contour diagnosis of a primitive list before it is drawn. Coordinates computed
// with roots and sines rarely meet exactly, and the host refuses to extrude a contour with a gap (its
// error 19); so micro-gaps between the ends of different lines, arcs and open polylines are welded, and
// what cannot or should not be welded (ends left open, arcs of more than half a turn) becomes one warning.
// Arc ends are fixed: moving them would change the arc, so free ends move onto them, and two arc ends
// are never welded to each other.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "partwright/sketch/shape_record.h"

namespace orvela::partwright {

enum class ContourEndKind { Line, Arc, Poly };

// One primitive end that takes part in snapping.
struct ContourEnd {
  size_t idx;  // position of the primitive in the list
  int end;     // 0 start, 1 end
  double x, y;
  bool fixed;  // arc ends are never moved
  ContourEndKind kind;
  bool moved = false;
};

// What the collection reads of a list: the ends, the notes on long arcs, and for each open polyline its
// points with every coordinate converted (they replace the polyline's points in the prepared copy).
struct ContourInput {
  struct ConvertedPoints {
    size_t idx;
    std::vector<std::vector<double>> points;
  };
  std::vector<ContourEnd> ends;
  std::vector<std::string> arc_notes;
  std::vector<ConvertedPoints> converted;
};

// Reads the ends of one primitive at position `idx` and appends them. Thin and axial lines, closed
// figures and closed chains give none. Reading errors pass unchanged (std::out_of_range for a chain end
// with fewer than two coordinates); a centre arc whose values are not finite is refused by the arc
// arithmetic.
void collect_contour_ends(const ShapeReader& shape, size_t idx, ContourInput& input);

struct ContourOutcome {
  std::vector<ContourEnd> ends;  // moved in place; `moved` marks those whose primitive must be rewritten
  int welded = 0;
  std::optional<std::string> warning;
};

// Welds gaps of more than 1e-6 and at most `snap_tol` millimetres and composes the warning.
ContourOutcome snap_contour_ends(ContourInput input, double snap_tol);

}  // namespace orvela::partwright
