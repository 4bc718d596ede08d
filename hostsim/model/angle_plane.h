// SPDX-License-Identifier: MIT
// A plane at an angle (o3d_planeAngle): a base or construction plane turned by `angle` degrees about an
// axis lying parallel to it (right-hand rule about the axis direction), so that it passes through the
// axis. Its sketch axes turn with it.
#pragma once

#include <optional>

#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

class AnglePlane : public Feature {
 public:
  AnglePlane() : Feature(FeatureKind::AnglePlane) {}
  int type_code() const override;
  const char* title() const override { return "Плоскость под углом"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  // errc::kObjectNotFound without a plane or an axis; errc::kInvalidOperation for an axis that does not
  // lie parallel to the plane.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<AnglePlane> read(const nlohmann::ordered_json& definition);

  std::optional<PlaneRef> base;
  std::optional<AxisRef> axis;
  double angle = 0.0;  // degrees
};

}  // namespace hostsim::model
