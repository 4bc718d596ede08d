// SPDX-License-Identifier: MIT
// Mirrors in a plane: of the whole body (o3d_mirrorAllOperation), which adds the body's mirror image to
// it, and of chosen earlier features (o3d_mirrorOperation), whose own solids (model/pattern_copy.h) are
// mirrored and added or cut as the features did. The plane is a base plane, a construction plane, a
// sketch or a planar face of the body before the mirror.
// Refusals: errc::kObjectNotFound without a plane (or, for features, without features);
// errc::kNoBaseBody for a whole-body mirror of a part with no body; the plane's (BuildContext::plane)
// and the copied features' refusals.
#pragma once

#include <optional>
#include <vector>

#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

class MirrorBody : public Feature {
 public:
  MirrorBody() : Feature(FeatureKind::MirrorBody) {}
  int type_code() const override;
  const char* title() const override { return "Зеркально отразить тело"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<MirrorBody> read(const nlohmann::ordered_json& definition);

  std::optional<PlaneRef> plane;
};

class MirrorFeatures : public Feature {
 public:
  MirrorFeatures() : Feature(FeatureKind::MirrorFeatures) {}
  int type_code() const override;
  const char* title() const override { return "Зеркальный массив"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<MirrorFeatures> read(const nlohmann::ordered_json& definition);

  std::optional<PlaneRef> plane;
  std::vector<uint64_t> operations;  // the mirrored features, in the order they were added
};

}  // namespace hostsim::model
