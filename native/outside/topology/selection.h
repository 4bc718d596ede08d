// SPDX-License-Identifier: MIT
// Faces and edges of a part as the topology stand-in describes them, and how a caller's request picks
// some of them: by identifier, by kind of surface or curve, and by a selector word. Identifiers are the
// host's own, stable while the history before a face is unchanged, so a face found once can be named
// again in a later call. Plain C++: the binding reads the host and hands the descriptions here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec3.h"

namespace orvela::topology {

enum class SurfaceKind { Planar, Cylindrical, Conical, Spherical, Toroidal, Other };
enum class CurveKind { Line, Circle, Arc, Other };

struct FaceInfo {
  int64_t id = 0;
  SurfaceKind kind = SurfaceKind::Other;
  double area_mm2 = 0.0;
  Vec3 center{};                 // centre of the face's area, mm, world axes
  std::optional<Vec3> normal;    // unit outward normal of a planar face
  double radius = 0.0;           // radius of a cylindrical face, mm; 0 for other faces
};

struct EdgeInfo {
  int64_t id = 0;
  CurveKind kind = CurveKind::Other;
  double length_mm = 0.0;
  Vec3 center{};                  // midpoint of a line, centre of a circle or arc, mm
  std::optional<Vec3> direction;  // unit direction of a line
  double radius = 0.0;            // radius of a circle or arc, mm; 0 for other edges
  bool seam = false;              // the seam of a closed surface (mark_seams): no edge of the body's shape
};

// The word a surface or curve kind is shown by: "planar", "cylindrical", "conical", "spherical",
// "toroidal", "other"; "line", "circle", "arc", "other".
const char* surface_kind_word(SurfaceKind kind);
const char* curve_kind_word(CurveKind kind);

// The kind a caller's word asks for (trimmed, any letter case; "plane"/"cylinder"/"cone"/"sphere"/
// "torus" as well); nullopt for a word outside the set.
std::optional<SurfaceKind> surface_kind_of(std::string_view word);
std::optional<CurveKind> curve_kind_of(std::string_view word);

// The tags of a face: its surface word, then for a planar face whose normal lies along a world axis
// the side it faces: "top" (+Z), "bottom" (-Z), "right" (+X), "left" (-X), "back" (+Y), "front" (-Y).
std::vector<std::string> face_tags(const FaceInfo& face);
// The tags of an edge: its curve word, then "vertical" for a line along Z, "horizontal" for a line
// across it.
std::vector<std::string> edge_tags(const EdgeInfo& edge);

// Marks the seams among `edges`: the line where a full cylindrical face closes on itself. The kernel
// keeps such a line as an edge of the face, but it bounds nothing, so it can be neither filleted nor
// chamfered. The descriptions carry no adjacency, so a seam is recognised by its measures: a line
// parallel to the axis of a cylindrical face whose area is that of a whole turn (2πr times the line's
// length), lying on the surface (at the radius from the axis through the face's centre of area) and
// halfway along it. Neither the selection nor the listing offers a seam.
void mark_seams(std::vector<EdgeInfo>& edges, const std::vector<FaceInfo>& faces);

enum class FaceSelectorKind {
  Top, Bottom, Right, Left, Back, Front, Largest, Smallest, SmallestCylinder, LargestCylinder, All
};
enum class EdgeSelectorKind { Top, Bottom, Vertical, Horizontal, Circular, Longest, All };

// A radius asked for matches a face's or edge's radius within this many millimetres: callers pass
// radii they read off a drawing (3.175 for a quarter-inch hole), never the kernel's last digits.
inline constexpr double kRadiusTolerance = 1e-3;

// A selector word (trimmed, any letter case), or nullopt for a word outside the set.
std::optional<FaceSelectorKind> face_selector_of(std::string_view word);
std::optional<EdgeSelectorKind> edge_selector_of(std::string_view word);

// The texts of the accepted selector words, for messages.
const char* face_selector_words();
const char* edge_selector_words();

// What a caller asks of the faces. Every member left unset (an empty id list included) does not narrow.
struct FaceRequest {
  std::optional<std::vector<int64_t>> ids;
  std::optional<SurfaceKind> kind;
  std::optional<double> radius;  // keeps the cylindrical faces of this radius
  std::optional<FaceSelectorKind> selector;
};

// Positions (into `faces`) of the faces a request picks, in the order of `faces`: those whose id is in
// `ids`, of kind `kind`, cylinders of radius `radius`, then narrowed by `selector`: a side selector keeps
// the outermost planar face facing that side, "largest"/"smallest" the face of largest/smallest area,
// "smallest_cylinder"/"largest_cylinder" the cylindrical faces of smallest/largest radius, "all" every
// face. Faces at equal positions within 1e-6 mm (or area within 1e-6 mm²) count as one extreme.
std::vector<size_t> select_faces(const std::vector<FaceInfo>& faces, const FaceRequest& request);

struct EdgeRequest {
  std::optional<std::vector<int64_t>> ids;
  std::optional<CurveKind> kind;
  std::optional<double> radius;        // keeps the circles and arcs of this radius
  std::optional<EdgeSelectorKind> selector;
  std::optional<Vec3> nearest_to;      // keeps, last of all, the edge nearest this point
};

// The same for edges, never a seam among them: "top"/"bottom" keep the edges lying at the part's highest
// or lowest Z, "vertical"/"horizontal" the lines along or across Z, "circular" the circles and arcs,
// "longest" the longest edges, "all" or "all_edges" every edge. `nearest_to` then keeps the edge at the least distance
// from the point (edges within 1e-6 mm of that distance as well).
std::vector<size_t> select_edges(const std::vector<EdgeInfo>& edges, const EdgeRequest& request);

// The distance from `p` to an edge, mm. Exact for a line (its segment); for a circle or arc, whose plane
// the description does not carry, the distance from `p` to the sphere of the edge's radius about its
// centre, which is zero on the edge and never more than the true distance.
double distance_to_edge(const EdgeInfo& edge, const Vec3& p);

}  // namespace orvela::topology
