// SPDX-License-Identifier: MIT
// Revolutions (o3d_baseRotated, o3d_bossRotated, o3d_cutRotated): a sketch's closed contours turned
// about the sketch's one axial line (style 3), starting the body, added to it or cut from it.
//
// What the side parameters mean. SetSideParam(True, a) sets side 1, turned the right-hand way about
// the axis (which runs from the axial line's first point to its second); SetSideParam(False, a) sets
// side 2, turned the other way.
//   dtNormal       side 1 alone;
//   dtReverse      side 2 alone;
//   dtBoth         side 1 one way and side 2 the other;
//   dtMiddlePlane  symmetric about the sketch plane: (side 1 + side 2) / 2 each way, so the angle given
//                  as two halves is the whole angle, centred on the sketch.
// A total of 360 degrees or more is the full turn. `toroidShapeType` is kept; it shapes only open
// contours, which the host does not revolve.
// Refusals: errc::kNoAxis / kTooManyAxes / kDegenerateAxis for the axial line, the contour's
// (geometry/profile.h), kContourCrossesAxis, kBadNumber for no angle, and the operation's
// (model/operation.h).
#pragma once

#include <array>
#include <optional>

#include "model/feature.h"
#include "model/operation.h"

namespace hostsim::model {

class Revolution : public Feature {
 public:
  explicit Revolution(OperationKind op) : Feature(FeatureKind::Revolution), op_(op) {}
  OperationKind operation() const { return op_; }
  int type_code() const override;
  const char* title() const override;
  std::vector<uint64_t> feature_refs() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  // The turned solid alone (unnumbered), before it is added or cut: what build() combines with the body
  // and what a pattern or a mirror copies. Refused as build() is, except for the combination's refusals.
  geometry::Outcome<geometry::Body> tool(const BuildContext& ctx) const;
  void write_definition(nlohmann::ordered_json& out) const override;
  // The operation is stored in the definition, as its "operation" tag.
  static std::unique_ptr<Revolution> read(const nlohmann::ordered_json& definition);

  std::optional<uint64_t> sketch;
  int direction = 0;                 // dtNormal
  std::array<double, 2> angles{};    // side 1, side 2, degrees
  bool toroid = false;

 private:
  OperationKind op_;
};

}  // namespace hostsim::model
