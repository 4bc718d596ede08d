// SPDX-License-Identifier: MIT
// Adding a feature's tool to the part's body or cutting it out, with the face and edge ids the result
// carries (body.h): faces and edges of the body before keep their ids through the operation, those
// of the tool and any the operation splits off get new ones, in the tool's own order.
#pragma once

#include "geometry/body.h"
#include "geometry/outcome.h"

namespace hostsim::geometry {

enum class CombineKind { Add, Cut };

// `before` with `tool` (a body of unnumbered faces, as extrude() and revolve() give) added or cut out.
// Adding to an empty body gives the tool itself; a tool apart from the body gives a body of several
// solids. Cut refusals: errc::kNoBaseBody when `before` is empty, errc::kCutMissesBody when the tool
// does not reach into the body's box. errc::kBooleanFailed when the kernel fails.
Outcome<Body> combine(const Body& before, const Body& tool, CombineKind kind);

}  // namespace hostsim::geometry
