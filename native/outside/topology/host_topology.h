// SPDX-License-Identifier: MIT
// The faces and edges of a part as the host shows them through API5: the part's entity collections of
// faces and edges, each entity described by its definition. Written against pybind11 like the host
// bridge: the part and its entities are late-bound host objects. Called on the COM worker's thread.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <vector>

#include "outside/topology/selection.h"

namespace orvela::topology {

namespace py = pybind11;

struct HostFaces {
  std::vector<py::object> entities;  // the host's face entities, in the host's collection order
  std::vector<FaceInfo> infos;       // their descriptions, position for position
  bool complete = true;              // every description read in full (else some carry their kind alone)
};

struct HostEdges {
  std::vector<py::object> entities;
  std::vector<EdgeInfo> infos;
  bool complete = true;
};

// The kinds of face or edge a reading describes in full; an empty function takes every kind. A caller
// that can pick only some kinds has the others described by their kind alone, which is all its
// selection asks of them.
using FaceKinds = std::function<bool(SurfaceKind)>;
using EdgeKinds = std::function<bool(CurveKind)>;

// The part to read: `part5` itself, else the top part of the session's active 3D document (whose
// failure passes out unchanged).
py::object resolve_part(py::handle session, py::handle part5);

// What a reading of edges must find out beyond the summaries: which lines are seams (mark_seams, which
// reads the faces), and the radius of circles and arcs.
struct EdgeNeeds {
  bool seams = true;
  bool radius = true;
  EdgeKinds kinds;
};

// Every face / edge of the part's result body, described in full for the kinds asked (`wanted`,
// needs.kinds), the edges with their seams marked (mark_seams) and their radii read as `needs` asks. A
// part without a body has none. Host failures pass out.
HostFaces read_faces(py::handle session, py::handle part5, const FaceKinds& wanted = {});
HostEdges read_edges(py::handle session, py::handle part5, const EdgeNeeds& needs = {});
// Marks the seams among `edges` of the part, reading its faces when any edge is a line.
void mark_edge_seams(py::handle session, py::handle part5, HostEdges& edges);

// What a listing of a part's topology shows: how many faces it has and how many edges but the seams,
// and the descriptions of the first of each, in the host's order, as read_faces and read_edges describe
// them. Read in one pass: the faces the listing shows serve the seams as well, and of the faces and
// edges it does not show only what tells a seam is asked (which lines there are, which faces are
// cylinders, and their measures).
struct TopologyListing {
  size_t faces_count = 0;
  size_t edges_count = 0;
  std::vector<FaceInfo> faces;  // the first faces_shown faces
  std::vector<EdgeInfo> edges;  // the first edges_shown edges that are no seam
};
TopologyListing read_listing(py::handle session, py::handle part5, size_t faces_shown, size_t edges_shown);

// The information dictionary of one face: face_id, surface_type, area_mm2, center, normal (none unless
// planar), tags, and for a cylindrical face of known radius its diameter; of one edge: edge_id, curve_type, length_mm, center, direction (none unless a line), tags.
py::dict face_info_dict(const FaceInfo& face);
py::dict edge_info_dict(const EdgeInfo& edge);

}  // namespace orvela::topology
