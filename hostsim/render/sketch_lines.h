// SPDX-License-Identifier: MIT
// The curves of a sketch object as polylines in the sketch's own axes, for the picture of a sketch
// that is shown. Splines and NURBS curves are drawn through their points and control points, close
// enough for a picture that only shows where the sketch lies.
#pragma once

#include <vector>

#include "model/sketch.h"

namespace hostsim::render {

std::vector<std::vector<geometry::Point2>> sketch_polylines(const model::SketchShape& shape);

}  // namespace hostsim::render
