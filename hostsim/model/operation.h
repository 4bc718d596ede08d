// SPDX-License-Identifier: MIT
// What the sketch-based solid features (extrusions, revolutions) share: whether they start the body,
// add to it or cut from it, and how they reach their sketch.
#pragma once

#include <memory>

#include "geometry/body.h"
#include "geometry/frame.h"
#include "geometry/outcome.h"
#include "model/feature.h"

namespace hostsim::model {

class BuildContext;
class Sketch;

enum class OperationKind { Base, Boss, Cut };

// The body after an operation's tool: a base operation starts the body (errc::kOnlyOneBase when the
// part has one already); a boss adds to it (or starts it, in a part whose base was deleted); a cut cuts
// it (geometry::combine's refusals).
geometry::Outcome<geometry::Body> apply_operation(OperationKind kind, const geometry::Body& before,
                                                  const geometry::Body& tool);

struct SketchInPlace {
  const Sketch* sketch;
  geometry::Frame frame;
};
// The earlier sketch `id` and the plane it was built on; errc::kSketchDefinition when `id` names no
// earlier sketch that was built.
geometry::Outcome<SketchInPlace> sketch_in_place(const BuildContext& ctx, uint64_t id);

// The tag of an operation kind in files, and back (std::invalid_argument for an unknown tag).
const char* operation_tag(OperationKind kind);
OperationKind operation_of_tag(const std::string& tag);

// A new feature of class F (an extrusion or a revolution, made for an operation kind) whose host type
// is `type_code`; nullptr when no operation of F has that type.
template <class F>
std::unique_ptr<Feature> make_new_operation(int type_code) {
  for (auto op : {OperationKind::Base, OperationKind::Boss, OperationKind::Cut}) {
    auto f = std::make_unique<F>(op);
    if (f->type_code() == type_code) return f;
  }
  return nullptr;
}

}  // namespace hostsim::model
