// SPDX-License-Identifier: MIT
// Chamfers (o3d_chamfer): edges of the body before bevelled, by two legs or by one leg and an angle
// (geometry/fillet.h says how each is measured). Edges are kept by id, as a fillet keeps them.
#pragma once

#include <cstdint>
#include <vector>

#include "model/feature.h"

namespace hostsim::model {

class Chamfer : public Feature {
 public:
  Chamfer() : Feature(FeatureKind::Chamfer) {}
  int type_code() const override;
  const char* title() const override { return "Фаска"; }
  std::vector<int64_t> edge_refs() const override { return edges; }
  std::vector<double> lengths() const override;
  // geometry::chamfer_edges' refusals.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Chamfer> read(const nlohmann::ordered_json& definition);

  bool two_legs = true;   // SetChamferParam's form: true for two legs, false for leg and angle
  double leg1 = 0.0;
  double leg2_or_angle = 0.0;  // the second leg, mm; or the angle, degrees
  bool tangent = true;    // as a fillet's: the kernel follows tangent chains either way
  std::vector<int64_t> edges;
};

}  // namespace hostsim::model
