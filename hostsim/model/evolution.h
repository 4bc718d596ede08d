// SPDX-License-Identifier: MIT
// Sweeps (o3d_baseEvolution, o3d_bossEvolution, o3d_cutEvolution): a sketch's closed contours carried
// along a path (spirals, 3D curves or a sketch's curves, joined in the order given), starting the body,
// added to it or cut from it (geometry/sweep.h says how the section is carried). A thin wall sweeps the
// contours' band instead of their area, its sides as for extrusions (model/extrusion.h).
// Refusals: errc::kSketchDefinition without a sketch; errc::kObjectNotFound without a path or for a
// path part that is no earlier curve or sketch; the contour's, the thin wall's and the sweep's
// refusals; apply_operation's.
#pragma once

#include <optional>
#include <vector>

#include "geometry/profile.h"
#include "model/extrusion.h"
#include "model/feature.h"
#include "model/operation.h"

namespace hostsim::model {

class Evolution : public Feature {
 public:
  explicit Evolution(OperationKind op) : Feature(FeatureKind::Evolution), op_(op) {}
  OperationKind operation() const { return op_; }
  int type_code() const override;
  const char* title() const override;
  std::vector<uint64_t> feature_refs() const override;
  std::vector<double> lengths() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Evolution> read(const nlohmann::ordered_json& definition);

  std::optional<uint64_t> sketch;
  std::vector<int64_t> path;  // feature ids, in path order
  ThinWall thin;

 private:
  OperationKind op_;
};

// The region a sketch's contours bound, made the band of a thin wall when `thin` is on (the sides as
// for extrusions); the refusals of the contour and the wall. Shared by sweeps and lofts.
// A thin wall's file form, {"on", "type", "normal", "reverse"}, and back (nlohmann's exceptions).
nlohmann::ordered_json thin_to_json(const ThinWall& thin);
ThinWall thin_from_json(const nlohmann::ordered_json& j);

geometry::Outcome<geometry::Region> sketch_region(const BuildContext& ctx, uint64_t sketch, const ThinWall& thin,
                                                  bool outside_only);

}  // namespace hostsim::model
