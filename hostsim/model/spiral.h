// SPDX-License-Identifier: MIT
// Cylindrical and conic spirals (o3d_cylindricSpiral, o3d_conicSpiral): a helix standing on a plane,
// a curve for sweeps, not a body. Its axis runs through `location` (the plane's own 2D coordinates)
// along the plane's normal (`build_up`) or against it; with `first_angle` 0 it starts on the plane's
// local +x at the plane, the angle turning from local +x towards local +y; `right_hand` winds it
// right-handed about its build direction. An offset plane keeps its base plane's axes whichever way it
// was moved, so a spiral on it lies as it would on the base.
//
// Sizes. `build_mode` 0 takes `turns` and `step` (height = turns × step), 1 takes `step` and `height`,
// 2 takes `turns` and `height`. Diameters are diameters with type 0 and radii with type 1; a conic
// spiral's radius changes linearly from the initial to the terminal one over its height.
#pragma once

#include <optional>

#include "model/path_feature.h"
#include "model/references.h"

namespace hostsim::model {

class Spiral : public PathFeature {
 public:
  explicit Spiral(bool conic) : PathFeature(FeatureKind::Spiral), conic(conic) {}
  int type_code() const override;
  const char* title() const override { return conic ? "Коническая спираль" : "Цилиндрическая спираль"; }
  std::vector<uint64_t> feature_refs() const override;
  std::vector<int64_t> face_refs() const override;
  std::vector<double> lengths() const override;
  // errc::kObjectNotFound without a plane; the plane's refusals; errc::kBadNumber for turns, a step, a
  // height or a diameter not above 0, more than 1000 turns or an unknown build mode.
  geometry::Outcome<geometry::PathSpec> path(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Spiral> read(const nlohmann::ordered_json& definition);

  bool conic;
  std::optional<PlaneRef> plane;
  double x = 0.0, y = 0.0;  // location on the plane
  double first_angle = 0.0;
  bool right_hand = true;
  bool build_up = true;
  int build_mode = 0;
  double turns = 5.0, step = 5.0, height = 25.0;
  int diam_type = 0, initial_type = 0, terminal_type = 0;
  double diam = 10.0, initial = 10.0, terminal = 10.0;
};

}  // namespace hostsim::model
