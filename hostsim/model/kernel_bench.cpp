// SPDX-License-Identifier: MIT
#include "model/kernel_bench.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "core/constants.h"
#include "geometry/measure.h"
#include "model/extrusion.h"
#include "model/part_model.h"
#include "model/sketch.h"

namespace hostsim::model {

// Times a rectangle sketch and its extrusion, built through PartModel in a new part on each run so
// that no history carries over. The sketch must be created first, because the extrusion refers to
// it by the id the part gives it. A refused step throws, so no timing comes back from a failed
// build.
KernelTiming time_sketch_extrusion(double width, double height, double depth, int repeat) {
  if (repeat < 1 || repeat > 100000) throw std::invalid_argument("repeat must be 1 .. 100000");
  std::vector<double> runs;
  KernelTiming out;
  for (int i = 0; i < repeat; ++i) {
    PartModel part("Деталь");
    auto drawn = std::make_unique<Sketch>();
    drawn->plane = PlaneRef{};
    drawn->add(SketchRectangle{{0.0, 0.0}, width, height, 0.0}, 1);
    std::unique_ptr<Feature> sketch = std::move(drawn);
    auto start = std::chrono::steady_clock::now();
    auto s = part.create(sketch);
    if (!s.ok()) throw std::invalid_argument("the sketch is refused");
    std::unique_ptr<Feature> extrusion = [&] {
      auto e = std::make_unique<Extrusion>(OperationKind::Base);
      e->sketch = s.value()->id();
      e->direction = k3d::dtNormal;
      e->sides[0].depth = depth;
      return e;
    }();
    auto e = part.create(extrusion);
    // The clock is read before the result is checked and before the volume is computed, so neither
    // adds to the run's time.
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!e.ok()) throw std::invalid_argument("the extrusion is refused with code " + std::to_string(e.error()));
    out.volume = geometry::mass_properties(part.result()).volume;
  }
  std::sort(runs.begin(), runs.end());
  // Needs the sorted order. An even count takes the upper of the two middle runs: with 4 runs,
  // index 2, the third fastest.
  out.median_seconds = runs[runs.size() / 2];
  out.min_seconds = runs.front();
  return out;
}

}  // namespace hostsim::model
