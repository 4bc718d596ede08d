// SPDX-License-Identifier: MIT
// The insides of the geometry value types: OpenCASCADE shapes. Only geometry code includes this
// header, so the large OpenCASCADE headers are compiled where shapes are built and nowhere else.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <BRepTools_History.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include "geometry/body.h"
#include "geometry/measure.h"
#include "geometry/profile.h"

namespace hostsim::geometry {

// The descriptions of a shape's faces (or edges) made so far, position for position: each is made once
// and never changes, so a copy of one may be read after the lock is let go.
template <class Info>
struct KeptDescriptions {
  std::mutex lock;
  std::vector<std::optional<Info>> infos;  // sized to the shape's faces (edges) on first use
  size_t kept = 0;                         // how many of infos hold a description
  size_t alone = 0;                        // how many were described on their own, one ask each
};

struct Body::Shape {
  TopoDS_Shape shape;
  // The body's faces and edges in TopExp::MapShapes order, and the id of each, position for position.
  TopTools_IndexedMapOfShape faces, edges;
  std::vector<int64_t> face_ids, edge_ids;

  // The position of the face (edge) with `id` in face_ids (edge_ids), or -1. A client reading a large
  // body asks for thousands of faces and edges by id, each time checking that it is still there; the
  // ids are fixed once the shape is made, so the index is built on first use (from any thread) and kept.
  int face_position(int64_t id) const;
  int edge_position(int64_t id) const;

  // What measure.h tells of each face and edge, position for position, described on first use (from any
  // thread) and kept: the shape never changes, and the kernel's integration of a face's area or an
  // edge's length is what a client reading thousands of them waits for, again on every reading. A caller
  // that asks for one face or two pays for those alone; once a handful of faces have been asked for one
  // by one, the shape's other faces are described at once, as describe_all_faces does.
  FaceInfo described_face(int position) const;
  EdgeInfo described_edge(int position) const;
  // Describes every face not yet kept, on several threads when there are many, and keeps them; each is
  // the same description described_face would make of it alone. Within one kernel budget: once that is
  // spent, the faces left are described when they are asked for. Returns how many are kept.
  size_t describe_all_faces() const;
  // The body's mass properties (measure.h), integrated on first use and kept likewise: a part's tools
  // and the verification sheet each ask for the volume of the same unchanged body.
  MassProperties measured_mass() const;
  // The shape's exact box (bounding_box in measure.h), made on first use and kept likewise: a tree or a
  // tool's summary asks for it on every call, and a plate of two thousand holes takes some 13 ms.
  std::optional<Box> measured_box() const;

 private:
  void index() const;
  mutable std::once_flag indexed_;
  mutable std::unordered_map<int64_t, int> face_at_, edge_at_;
  mutable KeptDescriptions<FaceInfo> face_infos_;
  mutable KeptDescriptions<EdgeInfo> edge_infos_;
  mutable std::mutex mass_lock_;
  mutable std::optional<MassProperties> mass_;
  mutable std::mutex box_lock_;
  mutable std::optional<std::optional<Box>> box_;  // kept once made; the inner one empty for a void box
};

struct Region::Data {
  TopoDS_Shape faces;  // a compound of planar faces in the world, holes as inner wires
};

// A body holding `shape` with ids not yet given (all 0): an operation's tool before it is combined.
Body unnumbered_body(const TopoDS_Shape& shape);
// `result` as a numbered body made from `before` (and `tool`, a body of unnumbered faces, or nullptr)
// by an operation with `history` (may be null): faces and edges of `before` keep their ids in their
// first image, then the tool's and whatever is left get new ids from `before`'s counters on. Every
// operation that changes a body (booleans, fillets, shells, copies) numbers its result through this.
Body numbered_body(const TopoDS_Shape& result, const Body& before, const Body* tool,
                   const Handle(BRepTools_History)& history);
// A boolean's `result` with the faces it left split on one surface merged back (as the host shows them),
// numbered as numbered_body() does, the merge added to `history` (may be null).
Body merged_numbered_body(const TopoDS_Shape& result, const Body& before, const Body* tool,
                          Handle(BRepTools_History) history);
// Whether the swept or lofted `shape` encloses material: it holds a solid and its volume lies above the
// kernel's rounding noise for its size. Sections in one plane, or a profile moved within its own plane,
// give a flat solid of no volume, which every later operation on the body would take for garbage. A
// shape whose faces all point inward (a negative volume) is turned outward in place.
bool encloses_volume(TopoDS_Shape& shape);

}  // namespace hostsim::geometry
