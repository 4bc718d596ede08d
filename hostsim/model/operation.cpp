// SPDX-License-Identifier: MIT
#include "model/operation.h"

#include <stdexcept>
#include <string>

#include "core/error_codes.h"
#include "geometry/boolean.h"
#include "model/build_context.h"
#include "model/sketch.h"

namespace hostsim::model {

using geometry::Outcome;

Outcome<geometry::Body> apply_operation(OperationKind kind, const geometry::Body& before, const geometry::Body& tool) {
  switch (kind) {
    case OperationKind::Base:
      // The emptiness test is all that separates a base from a boss: past it, both add the tool
      // through the same combine call.
      if (!before.empty()) return Outcome<geometry::Body>::refused(errc::kOnlyOneBase);
      return geometry::combine(before, tool, geometry::CombineKind::Add);
    case OperationKind::Boss: return geometry::combine(before, tool, geometry::CombineKind::Add);
    case OperationKind::Cut: return geometry::combine(before, tool, geometry::CombineKind::Cut);
  }
  // Each enumerator returns inside the switch, so only a value outside the enumeration gets here.
  return Outcome<geometry::Body>::refused(errc::kInvalidOperation);
}

// Joins two lookups of one id: the feature gives the definition and the datum gives the plane it
// was resolved to.
Outcome<SketchInPlace> sketch_in_place(const BuildContext& ctx, uint64_t id) {
  const auto* sketch = dynamic_cast<const Sketch*>(ctx.earlier(id));
  const Datum* d = ctx.datum(id);
  // An id of another feature kind fails the cast. An excluded or failed sketch has an empty datum
  // in its checkpoint, hence the separate test of the plane.
  if (!sketch || !d || !d->plane) return Outcome<SketchInPlace>::refused(errc::kSketchDefinition);
  // The sketch pointer is borrowed from the history, while the frame is a copy.
  return SketchInPlace{sketch, *d->plane};
}

const char* operation_tag(OperationKind kind) {
  switch (kind) {
    case OperationKind::Base: return "base";
    case OperationKind::Boss: return "boss";
    case OperationKind::Cut: return "cut";
  }
  return "";
}

// Searches by calling operation_tag, so the two directions cannot drift apart. A new kind must
// also be added to this list, or its tag would be written but rejected on reading.
OperationKind operation_of_tag(const std::string& tag) {
  for (auto k : {OperationKind::Base, OperationKind::Boss, OperationKind::Cut})
    if (tag == operation_tag(k)) return k;
  throw std::invalid_argument("unknown operation kind '" + tag + "'");
}

}  // namespace hostsim::model
