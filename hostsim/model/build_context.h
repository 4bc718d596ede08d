// SPDX-License-Identifier: MIT
// What a feature sees of its part while it is built: the state after the features before it (the
// body, and what each earlier construction feature and sketch stands for), never anything after it.
// References resolve here, so a feature that refers to something missing, later or failed is refused
// with the same code wherever it is built.
#pragma once

#include <cstddef>
#include <optional>

#include "geometry/measure.h"
#include "geometry/outcome.h"
#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

class PartModel;

class BuildContext {
 public:
  // The context of the feature at `index` of `part`'s history (index == size: one being added).
  BuildContext(const PartModel& part, size_t index) : part_(part), index_(index) {}

  // The body after the features before this one.
  const geometry::Body& before() const;
  // An earlier feature with `id`, or nullptr (also for this one and later ones).
  const Feature* earlier(uint64_t id) const;
  // What an earlier feature stands for; nullptr when there is none or it could not be built.
  const Datum* datum(uint64_t id) const;
  // The body just before and just after an earlier feature was built; nullptr when there is none.
  const geometry::Body* body_before(uint64_t id) const;
  const geometry::Body* body_after(uint64_t id) const;

  // The sketch frame of a plane: a base plane, an earlier construction plane or sketch, a planar face
  // of the body before. errc::kObjectNotFound for a feature that is not an earlier plane that was
  // built; errc::kBadFace for a face the body does not have; errc::kSketchNeedsPlane for a face that
  // is not planar.
  geometry::Outcome<geometry::Frame> plane(const PlaneRef& ref) const;
  // The line of an axis: a base axis or an earlier axis. errc::kObjectNotFound otherwise.
  geometry::Outcome<geometry::Axis> axis(const AxisRef& ref) const;
  // A face of the body before, or nullopt.
  std::optional<geometry::FaceInfo> face(int64_t id) const;

 private:
  const PartModel& part_;
  size_t index_;
};

}  // namespace hostsim::model
