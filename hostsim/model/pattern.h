// SPDX-License-Identifier: MIT
// Patterns of earlier features: about an axis (o3d_circularCopy) and along one or two axes, as a row or
// a grid (o3d_meshCopy). Each instance past the first is a copy of the copied features' own solids
// (model/pattern_copy.h), added or cut as the features did; the first instance is the features
// themselves.
//
// Circular pattern: `count` instances about `axis`. With `full_span` the angle is the span the
// instances share evenly (a full turn, 360 or more, gives count equal steps around it; a smaller span
// puts the first and the last instance `angle` apart); without it the angle is the step between
// neighbours. `reverse` turns the other way (left-hand about the axis direction).
// Linear pattern: direction 1 along axis 1, direction 2 along axis 2 (only read when its count is above
// 1); `count` instances per direction, `step` apart (with `factor` the step is the whole length, shared
// by count - 1 gaps); `reverse` runs a direction against its axis. The angle of a direction is kept as
// the definition gives it; the directions are those of the axes.
// Refusals: errc::kObjectNotFound without an axis or features; errc::kBadNumber for a count below 1, a
// step or angle that is not a finite number, a negative step, zero spacing between instances, or more
// than kMaxPatternInstances instances (of a grid: count 1 x count 2); and the copied features'
// (model/pattern_copy.h).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "model/feature.h"
#include "model/references.h"

namespace hostsim::model {

class CircularPattern : public Feature {
 public:
  CircularPattern() : Feature(FeatureKind::CircularPattern) {}
  int type_code() const override;
  const char* title() const override { return "Массив по концентрической сетке"; }
  std::vector<uint64_t> feature_refs() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<CircularPattern> read(const nlohmann::ordered_json& definition);

  std::optional<AxisRef> axis;
  long count = 1;
  double angle = 0.0;  // degrees
  bool full_span = false;
  bool reverse = false;
  std::vector<uint64_t> operations;  // the copied features, in the order they were added
};

struct PatternDirection {
  std::optional<AxisRef> axis;
  long count = 1;
  double step = 0.0;   // mm
  double angle = 0.0;  // degrees, kept
  bool factor = false;
  bool reverse = false;
};

class LinearPattern : public Feature {
 public:
  LinearPattern() : Feature(FeatureKind::LinearPattern) {}
  int type_code() const override;
  const char* title() const override { return "Массив по сетке"; }
  // Each step and the span of its row of copies: the farthest copy must stay in the model space.
  std::vector<double> lengths() const override;
  std::vector<uint64_t> feature_refs() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<LinearPattern> read(const nlohmann::ordered_json& definition);

  std::array<PatternDirection, 2> directions{};
  std::vector<uint64_t> operations;
};

}  // namespace hostsim::model
