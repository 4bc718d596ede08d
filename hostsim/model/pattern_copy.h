// SPDX-License-Identifier: MIT
// What the patterns and the mirrors share: the solids of the features they copy and how the copies of
// those solids enter the body. A pattern copies what each feature itself added or cut (the solid of its
// sweep, not the body around it), so a copied hole is a hole wherever it lands and a copied boss a boss.
// A fillet or a chamfer has no solid of its own: its copies carry the material it changed, the
// difference between the body just before it and just after it (what it added is added at each copy,
// what it removed is cut there), so a copied rounded boss is rounded wherever it lands.
// The solids are taken again at every build of the pattern, so the copies follow any change of the
// features they copy.
//
// Kinds that build a solid of their own (extrusions and revolutions here) tell the patterns how to get
// it; a kind defined in a file of its own registers that with a static CopySourceRegistration.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/boolean.h"
#include "geometry/copy.h"
#include "model/feature.h"

namespace hostsim::model {

// One copied feature's solid (unnumbered) and whether the feature added it or cut it.
struct CopiedSolid {
  geometry::Body solid;
  geometry::CombineKind kind = geometry::CombineKind::Add;
};

// The solid of one feature, in the context of the pattern that copies it.
using CopySource = geometry::Outcome<CopiedSolid> (*)(const Feature& feature, const BuildContext& ctx);
struct CopySourceRegistration {
  CopySourceRegistration(FeatureKind kind, CopySource source);
};

// The solids of the earlier features `ids`, in that order. A suppressed feature gives none, a fillet or
// a chamfer up to two (the material added, then the material removed).
// Refusals: errc::kObjectNotFound for no features, for one that is not earlier in the part or that
// could not be built; errc::kInvalidOperation for a kind that has no solid of its own to copy (a
// construction feature, a sketch, a shell, another pattern); the feature's own refusals.
geometry::Outcome<std::vector<CopiedSolid>> copied_solids(const BuildContext& ctx, const std::vector<uint64_t>& ids);

// `before` with every solid placed by every motion, added or cut as its feature did, feature by
// feature (geometry::combine_copies).
geometry::Outcome<geometry::Body> apply_copies(const geometry::Body& before, const std::vector<CopiedSolid>& solids,
                                               const std::vector<geometry::Motion>& motions);

// The most instances one pattern makes (the copied features themselves counted); more is refused with
// errc::kBadNumber, so a mistyped count cannot keep the host busy for minutes.
inline constexpr long kMaxPatternInstances = 1000;

// File form of a list of feature ids.
nlohmann::ordered_json ids_to_json(const std::vector<uint64_t>& ids);
std::vector<uint64_t> ids_from_json(const nlohmann::ordered_json& j);

}  // namespace hostsim::model
