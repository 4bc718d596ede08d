// SPDX-License-Identifier: MIT
// The origin of a part: the first entry of every model tree, holding the base planes XOY, XOZ, YOZ
// and the axes OX, OY, OZ. It builds no geometry and cannot be deleted.
#pragma once

#include "model/feature.h"

namespace hostsim::model {

class Origin : public Feature {
 public:
  static constexpr const char* kName = "Начало координат";
  Origin() : Feature(FeatureKind::Origin, kName) {}
  void write_definition(nlohmann::ordered_json& out) const override;
};

}  // namespace hostsim::model
