// SPDX-License-Identifier: MIT
// Whether a shape an operation built is valid: the kernel's own check (BRepCheck_Analyzer), with its
// cost kept near linear on faces of many wires. The kernel tests every pair of a face's wires for
// crossing and nesting, so a plate face with a thousand holes costs a million tests; here such a face
// is checked as pieces on the same surface (its outer wire with one inner wire, or with a pair whose
// bounds overlap), which is the same verdict, since two wires can cross or nest only where their
// bounds overlap. Only geometry code includes this header.
#pragma once

#include <TopoDS_Shape.hxx>

namespace hostsim::geometry {

// True when BRepCheck_Analyzer(shape).IsValid() would be: every vertex, edge, wire and face in its own
// context, every shell closed and oriented within its solid, every solid's shells. Throws what the
// kernel throws.
bool is_valid_shape(const TopoDS_Shape& shape);

}  // namespace hostsim::geometry
