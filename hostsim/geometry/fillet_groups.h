// SPDX-License-Identifier: MIT
// Many fillets in one feature, built in groups. The kernel's fillet builder rebuilds every face a fillet
// touches, and on a face of many holes (a perforated plate, every hole edge rounded) each new hole outline
// is compared with every other and the face's bounds are recomputed per edge: the cost grows with the
// square of the holes. Holes whose faces meet nothing but such crowded faces and the rest of the body are
// independent, so they are filleted a few at a time, each group on a copy of the body that holds only
// its own holes, and the pieces are put together as the one build would have made them: the crowded
// faces with their outer wire and the new hole outlines, the faces in the order the builder gives them
// (a walk across shared edges from the first face it changed). Only geometry code includes this header.
#pragma once

#include <optional>
#include <vector>

#include <BRepTools_History.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

namespace hostsim::geometry {

struct GroupedFillet {
  TopoDS_Shape shape;
  Handle(BRepTools_History) history;  // of the faces and edges of the shape given, as the one build's
};

// `shape` (a compound holding one solid of one shell) with `edges` rounded to `radius`, built in groups;
// nullopt when the body is not of that kind (no crowded face, too few holes to gain, an edge that is not
// on a hole of a crowded face, a hole left unrounded on one) or a group's build fails. The caller then
// builds the fillet in one, which also gives the refusal.
std::optional<GroupedFillet> fillet_in_groups(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                                              double radius);

}  // namespace hostsim::geometry
