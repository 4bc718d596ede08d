// SPDX-License-Identifier: MIT
// Shells (o3d_shellOperation): the body before hollowed to one wall thickness, open at chosen faces,
// the wall inside the former surface or outside it. The open faces are kept by their ids.
#pragma once

#include <cstdint>
#include <vector>

#include "model/feature.h"

namespace hostsim::model {

class Shell : public Feature {
 public:
  Shell() : Feature(FeatureKind::Shell) {}
  int type_code() const override;
  const char* title() const override { return "Оболочка"; }
  std::vector<int64_t> face_refs() const override { return faces; }
  std::vector<double> lengths() const override { return {thickness}; }
  // geometry::shell_body's refusals.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Shell> read(const nlohmann::ordered_json& definition);

  double thickness = 0.0;
  bool inward = true;  // the definition's thinType: true puts the wall inside the body's surface
  std::vector<int64_t> faces;
};

}  // namespace hostsim::model
