// SPDX-License-Identifier: MIT
// Many fillets or chamfers in one feature, built in groups. The kernel's fillet and chamfer builders
// (one builder underneath) rebuild every face a fillet or chamfer touches, and on a face of many holes (a perforated plate, every hole edge rounded) each new hole outline
// is compared with every other and the face's bounds are recomputed per edge: the cost grows with the
// square of the holes. Holes whose faces meet nothing but such crowded faces and the rest of the body are
// independent, so they are rounded or bevelled a few at a time, each group on a copy of the body that holds only
// its own holes, and the pieces are put together as the one build would have made them: the crowded
// faces with their outer wire and the new hole outlines, the faces in the order the builder gives them
// (a walk across shared edges from the first face it changed). Only geometry code includes this header.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <BRepFilletAPI_LocalOperation.hxx>
#include <BRepTools_History.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace hostsim::geometry {

struct GroupedFillet {
  TopoDS_Shape shape;
  Handle(BRepTools_History) history;  // of the faces and edges of the shape given, as the one build's
};

// The kernel's builder for one group, made on `body` (the group's solid) with the edges at `edges`
// (positions among the edges given) added, not yet built. `in_body` gives a face of the shape given as it
// lies in `body`: there a crowded face is a copy that holds only the group's holes.
using GroupBuild = std::function<std::unique_ptr<BRepFilletAPI_LocalOperation>(
    const TopoDS_Shape& body, const std::vector<size_t>& edges,
    const std::function<TopoDS_Face(const TopoDS_Face&)>& in_body)>;

// `shape` (a compound holding one solid of one shell) with the feature `build` makes on `edges`, built in
// groups; nullopt when the body is not of that kind (no crowded face, too few holes to gain, an edge that
// is not on a hole of a crowded face, a hole left untouched on one) or a group's build fails. The caller
// then builds the feature in one, which also gives the refusal.
std::optional<GroupedFillet> edges_in_groups(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                                             const GroupBuild& build);

// edges_in_groups with `edges` rounded to `radius`.
std::optional<GroupedFillet> fillet_in_groups(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                                              double radius);

}  // namespace hostsim::geometry
