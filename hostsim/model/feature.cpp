// SPDX-License-Identifier: MIT
#include "model/feature.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace hostsim::model {

Feature::~Feature() = default;

namespace {

// Function-local, so registrations from other files' static initialisers find it constructed. Filled
// before main() and only read after, so references into it stay valid.
std::vector<FeatureKindEntry>& registered_kinds() {
  static std::vector<FeatureKindEntry> kinds;
  return kinds;
}

const FeatureKindEntry* registered(FeatureKind kind) {
  for (const auto& e : registered_kinds())
    if (e.kind == kind) return &e;
  return nullptr;
}

}  // namespace

FeatureKindRegistration::FeatureKindRegistration(FeatureKindEntry entry) {
  registered_kinds().push_back(std::move(entry));
}

const char* feature_kind_tag(FeatureKind kind) {
  const FeatureKindEntry* e = registered(kind);
  return e ? e->tag : "unknown";
}

const std::vector<FeatureParameter>& feature_parameters(FeatureKind kind) {
  static const std::vector<FeatureParameter> none;
  const FeatureKindEntry* e = registered(kind);
  return e ? e->parameters : none;
}

std::unique_ptr<Feature> new_feature(int type_code) {
  for (const auto& e : registered_kinds())
    for (int code : e.type_codes)
      if (code == type_code && e.make_new) return e.make_new(type_code);
  return nullptr;
}

std::unique_ptr<Feature> make_feature(const std::string& tag, const std::string& name,
                                      const nlohmann::ordered_json& definition) {
  // The origin is part of every part and never stored in a history, so it has no reader.
  std::unique_ptr<Feature> f;
  try {
    for (const auto& e : registered_kinds())
      if (tag == e.tag && e.read) f = e.read(definition);
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument("feature '" + name + "': " + e.what());
  }
  if (!f) throw std::invalid_argument("unknown feature kind '" + tag + "'");
  f->set_name(name);
  return f;
}

}  // namespace hostsim::model
