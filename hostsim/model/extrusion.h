// SPDX-License-Identifier: MIT
// Extrusions (o3d_baseExtrusion, o3d_bossExtrusion, o3d_cutExtrusion): a sketch's closed contours swept
// along the sketch's normal, starting the body, added to it or cut from it.
//
// What the side parameters mean. A definition has two sides, side 1 (SetSideParam(True, ...), the
// "normal" side) and side 2 (SetSideParam(False, ...), the "reverse" side), each with an end type, a
// depth, a draft angle and a draft-outward flag.
//   - Which way a side goes: for base and boss extrusions side 1 goes along the sketch's normal and
//     side 2 against it. For a cut, side 1 goes against the sketch's normal and side 2 along it: a cut
//     goes into the material by default, and a sketch on a face has the face's outward normal.
//   - The direction type picks the sides that are swept:
//       dtNormal       side 1 alone;
//       dtReverse      side 2 alone;
//       dtBoth         side 1 and side 2, each to its own end, depth and draft;
//       dtMiddlePlane  symmetric about the sketch plane: side 1's end and depth is the whole extent,
//                      half of it each way (through all: through all both ways), with side 1's draft
//                      on both halves; side 2 is not read.
//     So one call SetSideParam(True, etBlind, d, ...) with dtMiddlePlane spans d centred on the plane,
//     and a definition that also sets side 2 (as a cut does for its symmetric case) spans the same.
//   - End types: etBlind sweeps to the depth; etThroughAll sweeps past the farthest point of the body
//     (the depth is not read). The host does not build up to a vertex or surface.
//   - Draft: the walls lean by the angle from where they leave the sketch plane; the section shrinks
//     away from the plane, or grows with draft-outward.
//   - Thin wall (SetThinParam(True, type, normal, reverse)): the contours' band is swept instead of
//     their area. The normal side of a closed contour is its outside, the reverse side its inside:
//     dtNormal a wall `normal` thick outside the contour, dtReverse `reverse` thick inside it, dtBoth
//     both, dtMiddlePlane `normal` thick centred on it.
// Refusals: the contour's (geometry/profile.h), errc::kBadNumber for a depth not above 0,
// errc::kInvalidOperation for an end type or direction the host does not build, errc::kNoBaseBody or
// errc::kCutMissesBody for a cut with nothing to cut, errc::kOnlyOneBase for a second base.
#pragma once

#include <array>
#include <optional>

#include "model/feature.h"
#include "model/operation.h"

namespace hostsim::model {

struct ExtrusionSide {
  int end_type = 0;  // etBlind, etThroughAll
  double depth = 0.0;
  double draft_deg = 0.0;
  bool draft_outward = false;
};

struct ThinWall {
  bool on = false;
  int type = 0;  // dtNormal ... dtMiddlePlane
  double normal = 0.0, reverse = 0.0;
};

class Extrusion : public Feature {
 public:
  explicit Extrusion(OperationKind op) : Feature(FeatureKind::Extrusion), op_(op) {}
  OperationKind operation() const { return op_; }
  int type_code() const override;
  const char* title() const override;
  std::vector<uint64_t> feature_refs() const override;
  std::vector<double> lengths() const override;
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  // The swept solid alone (unnumbered), before it is added or cut: what build() combines with the body
  // and what a pattern or a mirror copies. Refused as build() is, except for the combination's refusals.
  geometry::Outcome<geometry::Body> tool(const BuildContext& ctx) const;
  void write_definition(nlohmann::ordered_json& out) const override;
  // The operation is stored in the definition, as its "operation" tag.
  static std::unique_ptr<Extrusion> read(const nlohmann::ordered_json& definition);

  std::optional<uint64_t> sketch;
  int direction = 0;                     // dtNormal
  std::array<ExtrusionSide, 2> sides{};  // side 1, side 2
  ThinWall thin;
  bool cut = true;  // a cut definition's `cut`: the host only cuts (false is refused)

 private:
  OperationKind op_;
};

}  // namespace hostsim::model
