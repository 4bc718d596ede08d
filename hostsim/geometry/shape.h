// SPDX-License-Identifier: MIT
// The inside of a Body: its OpenCASCADE shape. Only geometry code includes this header, so the large
// OpenCASCADE headers are compiled where shapes are built and nowhere else.
#pragma once

#include <TopoDS_Shape.hxx>

#include "geometry/body.h"

namespace hostsim::geometry {

struct Body::Shape {
  TopoDS_Shape shape;
};

}  // namespace hostsim::geometry
