// SPDX-License-Identifier: MIT
// Lofts (o3d_baseLoft, o3d_bossLoft, o3d_cutLoft): a smooth skin through the closed contours of two or
// more sketches in the order given (geometry/loft.h), closed back onto the first with `closed`,
// starting the body, added to it or cut from it. A thin loft is a wall `thin.normal` thick outside the
// contours (the reverse thickness is not read). The host takes the other two loft flags and ignores
// them: its lofts are always smooth and always solids.
// Refusals: errc::kBadNumber for fewer than two sketches; errc::kSketchDefinition for a missing one;
// the contours', the wall's and the loft's refusals; apply_operation's.
#pragma once

#include <vector>

#include "model/extrusion.h"
#include "model/feature.h"
#include "model/operation.h"

namespace hostsim::model {

class Loft : public Feature {
 public:
  explicit Loft(OperationKind op) : Feature(FeatureKind::Loft), op_(op) {}
  OperationKind operation() const { return op_; }
  int type_code() const override;
  const char* title() const override;
  std::vector<uint64_t> feature_refs() const override;
  std::vector<double> lengths() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Loft> read(const nlohmann::ordered_json& definition);

  std::vector<int64_t> sketches;
  bool closed = false;
  ThinWall thin;

 private:
  OperationKind op_;
};

}  // namespace hostsim::model
