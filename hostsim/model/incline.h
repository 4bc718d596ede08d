// SPDX-License-Identifier: MIT
// Drafts (o3d_incline): planar faces of the body tilted by `angle` degrees about the line where each
// meets the neutral plane. With `direction` set a positive angle narrows the part going along the
// neutral plane's normal (a box's walls drafted from its bottom lean inwards as they rise); cleared,
// it narrows going against the normal. The faces are kept by their ids.
#pragma once

#include <optional>
#include <vector>

#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

class Incline : public Feature {
 public:
  Incline() : Feature(FeatureKind::Incline) {}
  int type_code() const override;
  const char* title() const override { return "Уклон"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  // errc::kObjectNotFound without a plane or with no face; the plane's refusals; geometry::draft_faces'.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Incline> read(const nlohmann::ordered_json& definition);

  std::optional<PlaneRef> plane;
  double angle = 1.0;
  bool direction = true;
  std::vector<int64_t> faces;
};

}  // namespace hostsim::model
