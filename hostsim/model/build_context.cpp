// SPDX-License-Identifier: MIT
#include "model/build_context.h"

#include "core/error_codes.h"
#include "model/part_model.h"

namespace hostsim::model {

using geometry::Outcome;

// Resolves a feature's references against the history in front of index_. An id is first turned
// into a position in the part, and a position at or past index_ counts as absent. plane() and
// axis() go through datum() for features, while faces are looked up in the body left by the
// feature just before this one, not in the body where they first appeared.
const geometry::Body& BuildContext::before() const { return part_.checkpoint_at(index_ - 1).body; }

const Feature* BuildContext::earlier(uint64_t id) const {
  ptrdiff_t i = part_.index_of(id);
  // With index_ 3, positions 0 to 2 pass, and the feature being built, at 3, does not.
  if (i < 0 || static_cast<size_t>(i) >= index_) return nullptr;
  return part_.features()[static_cast<size_t>(i)].get();
}

const Datum* BuildContext::datum(uint64_t id) const {
  ptrdiff_t i = part_.index_of(id);
  if (i < 0 || static_cast<size_t>(i) >= index_) return nullptr;
  const Checkpoint& cp = part_.checkpoint_at(static_cast<size_t>(i));
  // A failed feature has a checkpoint as well, so its error is tested before its datum is handed
  // out. body_after() makes no such test.
  return cp.error == 0 ? &cp.datum : nullptr;
}

const geometry::Body* BuildContext::body_before(uint64_t id) const {
  ptrdiff_t i = part_.index_of(id);
  // Position 0 is refused here as well, since i - 1 would then be -1.
  if (i <= 0 || static_cast<size_t>(i) >= index_) return nullptr;
  return &part_.checkpoint_at(static_cast<size_t>(i - 1)).body;
}

const geometry::Body* BuildContext::body_after(uint64_t id) const {
  ptrdiff_t i = part_.index_of(id);
  if (i < 0 || static_cast<size_t>(i) >= index_) return nullptr;
  return &part_.checkpoint_at(static_cast<size_t>(i)).body;
}

std::optional<geometry::FaceInfo> BuildContext::face(int64_t id) const { return geometry::face(before(), id); }

Outcome<geometry::Frame> BuildContext::plane(const PlaneRef& ref) const {
  switch (ref.kind) {
    case PlaneRef::Kind::BasePlane: return geometry::base_frame(ref.base);
    case PlaneRef::Kind::Feature: {
      const Datum* d = datum(ref.feature);
      // A feature that was built but stands for no plane gets the same code as a missing or failed
      // one.
      if (!d || !d->plane) return Outcome<geometry::Frame>::refused(errc::kObjectNotFound);
      return *d->plane;
    }
    case PlaneRef::Kind::Face: {
      auto f = face(ref.face);
      if (!f) return Outcome<geometry::Frame>::refused(errc::kBadFace);
      if (!f->frame) return Outcome<geometry::Frame>::refused(errc::kSketchNeedsPlane);
      return *f->frame;
    }
  }
  return Outcome<geometry::Frame>::refused(errc::kObjectNotFound);
}

Outcome<geometry::Axis> BuildContext::axis(const AxisRef& ref) const {
  if (ref.kind == AxisRef::Kind::BaseAxis) return geometry::base_axis(ref.base);
  const Datum* d = datum(ref.feature);
  if (!d || !d->axis) return Outcome<geometry::Axis>::refused(errc::kObjectNotFound);
  return *d->axis;
}

}  // namespace hostsim::model
