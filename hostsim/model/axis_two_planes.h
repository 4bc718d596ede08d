// SPDX-License-Identifier: MIT
// An axis through two planes (o3d_axis2Planes): the line where two base or construction planes (or
// planar faces) meet, pointing the way geometry::plane_intersection gives, so the planes of a base
// axis give that axis pointing the positive way.
#pragma once

#include <array>
#include <optional>

#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

class AxisTwoPlanes : public Feature {
 public:
  AxisTwoPlanes() : Feature(FeatureKind::AxisTwoPlanes) {}
  int type_code() const override;
  const char* title() const override { return "Ось через две плоскости"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  // errc::kObjectNotFound without both planes; errc::kInvalidOperation for parallel planes.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<AxisTwoPlanes> read(const nlohmann::ordered_json& definition);

  std::array<std::optional<PlaneRef>, 2> planes;  // SetPlane(1, ...), SetPlane(2, ...)
};

}  // namespace hostsim::model
