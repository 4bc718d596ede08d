// SPDX-License-Identifier: MIT
// The tight axis-aligned box of a shape, as BRepBndLib::AddOptimal gives it (no tolerance, no
// triangulation), without its general optimiser where the answer has a closed form: a cylinder, cone,
// sphere or torus face whose boundary runs along its surface's parameter lines (a hole's wall, a hole
// edge's fillet) is bounded analytically. On a plate with a few hundred filleted holes the optimiser's
// search over each torus took seconds; the closed form takes microseconds and gives the same box.
#pragma once

#include <optional>
#include <utility>

#include <Bnd_Box.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace hostsim::geometry {

// Adds the shape's exact box to `box`.
void add_exact_box(const TopoDS_Shape& shape, Bnd_Box& box);

// The face's parameter rectangle ([u0, u1], [v0, v1]) when every edge of the face runs along a border
// of it (its curve on the surface a line of constant u or v at a bound); nullopt otherwise, for then
// the face covers only part of the rectangle.
std::optional<std::pair<std::pair<double, double>, std::pair<double, double>>> parameter_rectangle(const TopoDS_Face& face);

// Adds the face's box in closed form and answers true, or answers false and adds nothing when the
// face has none (a plane, a free-form face, a face cut across its parameter lines).
bool add_closed_form_box(const TopoDS_Face& face, Bnd_Box& box);

}  // namespace hostsim::geometry
