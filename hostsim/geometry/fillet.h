// SPDX-License-Identifier: MIT
// Rounding and bevelling edges of a body: the kernel's fillet and chamfer builders on the edges named
// by their ids. The kernel carries a fillet or chamfer on along edges that meet the chosen ones
// tangentially (a chain of tangent edges is one contour to it), so a rounded edge never ends in a kink.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/body.h"
#include "geometry/outcome.h"

namespace hostsim::geometry {

// The host's codes for refused edge features (core/error_codes.cpp gives their texts).
namespace edge_errc {
inline constexpr int kNoEdges = 35;          // no edge to fillet or chamfer
inline constexpr int kChamferFailed = 37;    // the kernel could not chamfer an edge
inline constexpr int kFilletFailed = 38;     // the kernel could not round an edge
inline constexpr int kChamferTooLarge = 43;  // a leg longer than the faces beside the edge allow
inline constexpr int kFilletTooLarge = 44;   // a radius larger than the faces beside the edge allow
inline constexpr int kBadEdge = 83;          // an edge id the body does not have
}  // namespace edge_errc

// `before` with the edges `edge_ids` rounded to `radius`. Refused with errc::kNoBaseBody for an empty
// body, kNoEdges for no edges, kBadEdge for an id the body lacks, errc::kBadNumber for a radius not
// above 0, kFilletTooLarge when the radius is more than the faces beside an edge can take, kFilletFailed
// when the kernel fails otherwise.
// Many holes of a crowded face are rounded in groups (geometry/fillet_groups.h), with the result, ids and
// order of the one build.
Outcome<Body> fillet_edges(const Body& before, const std::vector<int64_t>& edge_ids, double radius);

// fillet_edges built by the kernel in one build, never in groups: what fillet_edges answers for any body,
// which tests compare it with.
Outcome<Body> fillet_edges_in_one_build(const Body& before, const std::vector<int64_t>& edge_ids, double radius);

// The kernel alone rounding the edges `edge_ids` of `before` to `radius` (its fillet builder, without the
// check, history or numbering of fillet_edges), timed in seconds: the baseline a benchmark of the fillet
// feature measures in the same host. nullopt when an id is missing or the kernel builds nothing.
std::optional<double> time_kernel_fillet(const Body& before, const std::vector<int64_t>& edge_ids, double radius);

// How a chamfer is measured: two legs, one on each face beside the edge; or one leg and the angle
// (degrees) of the bevel to the face that leg lies on, the other leg being leg * tan(angle).
struct ChamferSize {
  bool two_legs = true;
  double leg1 = 0.0;
  double leg2_or_angle = 0.0;
};

// `before` with the edges `edge_ids` bevelled. The first leg lies on the face of the edge that comes
// first in the body's face order. Refused as fillet_edges, with kChamferTooLarge and kChamferFailed, and
// errc::kBadNumber for an angle not strictly between 0 and 90 degrees.
// Many holes of a crowded face are bevelled in groups, as fillet_edges rounds them.
Outcome<Body> chamfer_edges(const Body& before, const std::vector<int64_t>& edge_ids, const ChamferSize& size);

// chamfer_edges built by the kernel in one build, never in groups, which tests compare it with.
Outcome<Body> chamfer_edges_in_one_build(const Body& before, const std::vector<int64_t>& edge_ids,
                                         const ChamferSize& size);

}  // namespace hostsim::geometry
