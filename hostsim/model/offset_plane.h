// SPDX-License-Identifier: MIT
// An offset plane (o3d_planeOffset): a plane parallel to a base plane, a construction plane or a planar
// face, moved along that plane's normal by `offset` (forward when `direction` is set, backward
// otherwise). It keeps its base's sketch axes whichever way it moves, so sketches on it lie as they
// would on the base.
#pragma once

#include <optional>

#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

class OffsetPlane : public Feature {
 public:
  OffsetPlane() : Feature(FeatureKind::OffsetPlane) {}
  int type_code() const override;
  const char* title() const override { return "Смещенная плоскость"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  std::vector<double> lengths() const override { return {offset}; }
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<OffsetPlane> read(const nlohmann::ordered_json& definition);

  std::optional<PlaneRef> base;  // errc::kObjectNotFound when built without one
  double offset = 0.0;           // mm
  bool direction = true;         // true: along the base's normal
};

}  // namespace hostsim::model
