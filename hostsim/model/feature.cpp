// SPDX-License-Identifier: MIT
#include "model/feature.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace hostsim::model {

Feature::~Feature() = default;

const char* feature_kind_tag(FeatureKind kind) {
  switch (kind) {
    case FeatureKind::Origin: return "origin";
  }
  return "unknown";
}

std::unique_ptr<Feature> make_feature(const std::string& tag, const std::string& name,
                                      const nlohmann::ordered_json& definition) {
  // The origin is part of every part and never stored in a history, so no stored kind maps to it; each
  // kind that can be stored adds its reader here.
  throw std::invalid_argument("unknown feature kind '" + tag + "'");
}

}  // namespace hostsim::model
