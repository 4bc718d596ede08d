// SPDX-License-Identifier: MIT
// The host's benchmark of its own modelling kernel: the time the host's model takes to build a
// rectangle sketch and its extrusion in a new part, with no automation call in between. A benchmark
// of the tools compares what they cost against it, measured in the same host.
#pragma once

namespace hostsim::model {

struct KernelTiming {
  double median_seconds = 0.0;  // one sketch + extrusion, median over the runs
  double min_seconds = 0.0;
  double volume = 0.0;          // mm³ of the last run's block, to check the answer
};

// Builds, `repeat` times in a fresh part each time, a `width` x `height` rectangle sketch on XOY and its
// base extrusion `depth` deep, timing the two creations. Throws std::invalid_argument when the inputs
// build no block.
KernelTiming time_sketch_extrusion(double width, double height, double depth, int repeat);

}  // namespace hostsim::model
