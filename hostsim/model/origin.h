// SPDX-License-Identifier: MIT
// The origin of a part: the first entry of every model tree, holding the base planes XOY, XOZ, YOZ
// and the axes OX, OY, OZ (geometry/frame.h gives their frames). It builds no geometry and cannot be
// deleted.
#pragma once

#include "geometry/frame.h"
#include "model/feature.h"

namespace hostsim::model {

class Origin : public Feature {
 public:
  static constexpr const char* kName = "Начало координат";
  Origin() : Feature(FeatureKind::Origin, kName) {}
  int type_code() const override;
  const char* title() const override { return kName; }
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
};

// The names the model tree gives the base planes and axes: "Плоскость XY", "Ось Z" ...
const char* base_plane_name(geometry::BasePlaneKind kind);
const char* base_axis_name(geometry::BaseAxisKind kind);

}  // namespace hostsim::model
