// SPDX-License-Identifier: MIT
// Faces and edges of a part as the topology stand-in describes them, and how a caller's request picks
// some of them: by identifier, by kind of surface or curve, and by a selector word. Identifiers are the
// host's own, stable while the history before a face is unchanged, so a face found once can be named
// again in a later call. Plain C++: the binding reads the host and hands the descriptions here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvela::topology {

using Vec3 = std::array<double, 3>;

enum class SurfaceKind { Planar, Cylindrical, Conical, Spherical, Toroidal, Other };
enum class CurveKind { Line, Circle, Arc, Other };

struct FaceInfo {
  int64_t id = 0;
  SurfaceKind kind = SurfaceKind::Other;
  double area_mm2 = 0.0;
  Vec3 center{};                 // centre of the face's area, mm, world axes
  std::optional<Vec3> normal;    // unit outward normal of a planar face
};

struct EdgeInfo {
  int64_t id = 0;
  CurveKind kind = CurveKind::Other;
  double length_mm = 0.0;
  Vec3 center{};                  // midpoint of a line, centre of a circle or arc, mm
  std::optional<Vec3> direction;  // unit direction of a line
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

enum class FaceSelectorKind { Top, Bottom, Right, Left, Back, Front, Largest, Smallest, All };
enum class EdgeSelectorKind { Top, Bottom, Vertical, Horizontal, Circular, Longest, All };

// A selector word (trimmed, any letter case), or nullopt for a word outside the set.
std::optional<FaceSelectorKind> face_selector_of(std::string_view word);
std::optional<EdgeSelectorKind> edge_selector_of(std::string_view word);

// The texts of the accepted selector words, for messages.
const char* face_selector_words();
const char* edge_selector_words();

// Positions (into `faces`) of the faces a request picks, in the order of `faces`: those whose id is in
// `ids` (when given), of kind `kind` (when given), then narrowed by `selector`: a side selector keeps the
// outermost planar face facing that side, "largest"/"smallest" the face of largest/smallest area, "all"
// every face. Faces at equal positions within 1e-6 mm (or area within 1e-6 mm²) count as one extreme.
std::vector<size_t> select_faces(const std::vector<FaceInfo>& faces, const std::optional<std::vector<int64_t>>& ids,
                                 std::optional<SurfaceKind> kind, std::optional<FaceSelectorKind> selector);

// The same for edges: "top"/"bottom" keep the edges lying at the part's highest or lowest Z,
// "vertical"/"horizontal" the lines along or across Z, "circular" the circles and arcs, "longest" the
// longest edges.
std::vector<size_t> select_edges(const std::vector<EdgeInfo>& edges, const std::optional<std::vector<int64_t>>& ids,
                                 std::optional<CurveKind> kind, std::optional<EdgeSelectorKind> selector);

}  // namespace orvela::topology
