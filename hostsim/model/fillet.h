// SPDX-License-Identifier: MIT
// Fillets (o3d_fillet): edges of the body before rounded with one radius. The edges are kept by their
// ids, which stay the same while the history before the fillet is unchanged, so the fillet regenerates
// on the edges it was made on when an earlier feature's size changes.
#pragma once

#include <cstdint>
#include <vector>

#include "model/feature.h"

namespace hostsim::model {

class Fillet : public Feature {
 public:
  Fillet() : Feature(FeatureKind::Fillet) {}
  int type_code() const override;
  const char* title() const override { return "Скругление"; }
  std::vector<int64_t> edge_refs() const override { return edges; }
  std::vector<double> lengths() const override { return {radius}; }
  // geometry::fillet_edges' refusals.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Fillet> read(const nlohmann::ordered_json& definition);

  double radius = 0.0;
  // Carry the fillet along tangent edges. The kernel always follows a tangent chain, so the flag is kept
  // and reported, and both values build the same body.
  bool tangent = true;
  std::vector<int64_t> edges;
};

}  // namespace hostsim::model
