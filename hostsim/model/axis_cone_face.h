// SPDX-License-Identifier: MIT
// The axis of a cylindrical or conical face (o3d_axisConeFace), pointing the positive way
// (geometry::positive_direction).
#pragma once

#include <optional>

#include "model/feature.h"

namespace hostsim::model {

class AxisConeFace : public Feature {
 public:
  AxisConeFace() : Feature(FeatureKind::AxisConeFace) {}
  int type_code() const override;
  const char* title() const override { return "Ось конической грани"; }
  std::vector<int64_t> face_refs() const override;
  // errc::kObjectNotFound without a face; errc::kBadFace for a face the body lacks or one that is
  // neither a cylinder nor a cone.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<AxisConeFace> read(const nlohmann::ordered_json& definition);

  std::optional<int64_t> face;
};

}  // namespace hostsim::model
