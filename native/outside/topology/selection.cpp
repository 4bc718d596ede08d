// SPDX-License-Identifier: MIT
// Face and edge tags and selection of the topology stand-in.
#include "outside/topology/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "common/grid_cell.h"
#include "common/pycompat.h"

namespace orvela::topology {

namespace {

constexpr double kAxisAlignment = 0.999;  // |cos| of a normal counted as lying along an axis
constexpr double kTolerance = 1e-6;

std::string word_key(std::string_view word) { return py_lower(py_strip(word)); }

// The side a planar face faces, as a face selector, when its normal lies along a world axis.
std::optional<FaceSelectorKind> facing(const FaceInfo& f) {
  if (f.kind != SurfaceKind::Planar || !f.normal) return std::nullopt;
  const Vec3& n = *f.normal;
  if (n.z >= kAxisAlignment) return FaceSelectorKind::Top;
  if (n.z <= -kAxisAlignment) return FaceSelectorKind::Bottom;
  if (n.x >= kAxisAlignment) return FaceSelectorKind::Right;
  if (n.x <= -kAxisAlignment) return FaceSelectorKind::Left;
  if (n.y >= kAxisAlignment) return FaceSelectorKind::Back;
  if (n.y <= -kAxisAlignment) return FaceSelectorKind::Front;
  return std::nullopt;
}

const char* side_word(FaceSelectorKind s) {
  switch (s) {
    case FaceSelectorKind::Top: return "top";
    case FaceSelectorKind::Bottom: return "bottom";
    case FaceSelectorKind::Right: return "right";
    case FaceSelectorKind::Left: return "left";
    case FaceSelectorKind::Back: return "back";
    case FaceSelectorKind::Front: return "front";
    default: return "";
  }
}

// The coordinate along which a side selector looks outwards, and its sense.
std::pair<double Vec3::*, double> side_axis(FaceSelectorKind s) {
  switch (s) {
    case FaceSelectorKind::Top: return {&Vec3::z, 1.0};
    case FaceSelectorKind::Bottom: return {&Vec3::z, -1.0};
    case FaceSelectorKind::Right: return {&Vec3::x, 1.0};
    case FaceSelectorKind::Left: return {&Vec3::x, -1.0};
    case FaceSelectorKind::Back: return {&Vec3::y, 1.0};
    default: return {&Vec3::y, -1.0};
  }
}

bool is_vertical_line(const EdgeInfo& e) {
  return e.kind == CurveKind::Line && e.direction && std::fabs(e.direction->z) >= kAxisAlignment;
}
bool is_horizontal_line(const EdgeInfo& e) {
  return e.kind == CurveKind::Line && e.direction && std::fabs(e.direction->z) <= 1.0 - kAxisAlignment;
}

// Positions of the largest (sense +1) or smallest (-1) value, all within the tolerance of it.
template <class Value>
std::vector<size_t> extremes(const std::vector<size_t>& among, double sense, Value value) {
  std::vector<size_t> out;
  if (among.empty()) return out;
  double best = sense * value(among.front());
  for (size_t i : among) best = std::max(best, sense * value(i));
  for (size_t i : among) {
    if (sense * value(i) >= best - kTolerance) out.push_back(i);
  }
  return out;
}

template <class Item>
std::vector<size_t> by_ids(const std::vector<Item>& items, const std::optional<std::vector<int64_t>>& ids) {
  const bool all = !ids || ids->empty();
  std::vector<size_t> out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (all || std::find(ids->begin(), ids->end(), items[i].id) != ids->end()) out.push_back(i);
  }
  return out;
}

bool radius_matches(double actual, const std::optional<double>& wanted) {
  return !wanted || (actual > 0.0 && std::fabs(actual - *wanted) <= kRadiusTolerance);
}

double distance(const Vec3& a, const Vec3& b) { return norm(a - b); }

}  // namespace

const char* surface_kind_word(SurfaceKind kind) {
  switch (kind) {
    case SurfaceKind::Planar: return "planar";
    case SurfaceKind::Cylindrical: return "cylindrical";
    case SurfaceKind::Conical: return "conical";
    case SurfaceKind::Spherical: return "spherical";
    case SurfaceKind::Toroidal: return "toroidal";
    default: return "other";
  }
}

const char* curve_kind_word(CurveKind kind) {
  switch (kind) {
    case CurveKind::Line: return "line";
    case CurveKind::Circle: return "circle";
    case CurveKind::Arc: return "arc";
    default: return "other";
  }
}

std::optional<SurfaceKind> surface_kind_of(std::string_view word) {
  const std::string w = word_key(word);
  if (w == "planar" || w == "plane") return SurfaceKind::Planar;
  if (w == "cylindrical" || w == "cylinder") return SurfaceKind::Cylindrical;
  if (w == "conical" || w == "cone") return SurfaceKind::Conical;
  if (w == "spherical" || w == "sphere") return SurfaceKind::Spherical;
  if (w == "toroidal" || w == "torus") return SurfaceKind::Toroidal;
  if (w == "other") return SurfaceKind::Other;
  return std::nullopt;
}

std::optional<CurveKind> curve_kind_of(std::string_view word) {
  const std::string w = word_key(word);
  if (w == "line" || w == "linear") return CurveKind::Line;
  if (w == "circle" || w == "circular") return CurveKind::Circle;
  if (w == "arc") return CurveKind::Arc;
  if (w == "other") return CurveKind::Other;
  return std::nullopt;
}

std::vector<std::string> face_tags(const FaceInfo& face) {
  std::vector<std::string> tags{surface_kind_word(face.kind)};
  if (auto side = facing(face)) tags.emplace_back(side_word(*side));
  return tags;
}

std::vector<std::string> edge_tags(const EdgeInfo& edge) {
  std::vector<std::string> tags{curve_kind_word(edge.kind)};
  if (is_vertical_line(edge)) tags.emplace_back("vertical");
  if (is_horizontal_line(edge)) tags.emplace_back("horizontal");
  return tags;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Whether line `e` is the seam of cylindrical face `f` (see mark_seams).
bool seam_of(const EdgeInfo& e, const FaceInfo& f) {
  const double whole_turn = 2.0 * kPi * f.radius * e.length_mm;
  if (std::abs(f.area_mm2 - whole_turn) > 1e-4 * whole_turn) return false;
  const Vec3& d = *e.direction;
  const Vec3 v = e.center - f.center;
  const double along = dot(v, d);
  const double across = std::sqrt(std::max(0.0, dot(v, v) - along * along));
  const double tolerance = 1e-4 * (1.0 + f.radius + e.length_mm);
  return std::abs(along) <= tolerance && std::abs(across - f.radius) <= tolerance;
}

// The cylindrical faces a seam can belong to, filed by where a seam of each can lie, so that a line is
// tried against the few faces near it rather than every face of the body. A seam of face f passes
// seam_of only with a length at most area / (2 pi r (1 - 1e-4)), so its tolerance t is bounded and its
// midpoint lies within r + 2t of the face's centre (along <= t, across <= r + t): the face is filed in
// every cell of a grid that this ball touches, the grid's cells at least as wide as the ball. Faces of
// very different sizes go to grids of their own (one per power of two of the ball's radius), so a large
// face never makes the cells of small ones coarse. A face whose measures do not fit a grid is tried
// against every line.
class SeamCandidates {
 public:
  explicit SeamCandidates(const std::vector<FaceInfo>& faces) : faces_(faces) {
    for (size_t i = 0; i < faces.size(); ++i) {
      const FaceInfo& f = faces[i];
      if (f.kind != SurfaceKind::Cylindrical || !(f.radius > 0.0)) continue;
      const double longest = f.area_mm2 / (2.0 * kPi * f.radius * (1.0 - 1e-4)) * 1.001;
      const double reach = (f.radius + 2.0 * 1e-4 * (1.0 + f.radius + std::max(0.0, longest))) * 1.001 + 1e-9;
      int level = 0;
      if (!std::isfinite(reach) || !filed(f.center, reach, level)) {
        unfiled_.push_back(i);
        continue;
      }
      Grid& grid = grids_[level];
      const double cell = std::ldexp(1.0, level + 1);
      const Cell lo = cell_of(f.center - Vec3{reach, reach, reach}, cell);
      const Cell hi = cell_of(f.center + Vec3{reach, reach, reach}, cell);
      for (int64_t x = lo.x; x <= hi.x; ++x)
        for (int64_t y = lo.y; y <= hi.y; ++y)
          for (int64_t z = lo.z; z <= hi.z; ++z) grid[Cell{x, y, z}].push_back(i);
    }
  }

  // Whether `e`, a line, is the seam of one of the faces.
  bool seam(const EdgeInfo& e) const {
    for (size_t i : unfiled_)
      if (seam_of(e, faces_[i])) return true;
    if (!finite(e.center)) return false;  // no comparison with it holds
    for (const auto& [level, grid] : grids_) {
      const double cell = std::ldexp(1.0, level + 1);
      if (!fits(e.center, cell)) continue;  // farther than any face of this grid reaches
      auto it = grid.find(cell_of(e.center, cell));
      if (it == grid.end()) continue;
      for (size_t i : it->second)
        if (seam_of(e, faces_[i])) return true;
    }
    return false;
  }

 private:
  using Cell = orvela::GridCell;
  using Grid = std::unordered_map<Cell, std::vector<size_t>, orvela::GridCellHash>;

  static bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
  // Cell indices stay far inside int64 range.
  static bool fits(const Vec3& p, double cell) {
    constexpr double kLimit = 1e15;
    return std::abs(p.x / cell) < kLimit && std::abs(p.y / cell) < kLimit && std::abs(p.z / cell) < kLimit;
  }
  static Cell cell_of(const Vec3& p, double cell) { return orvela::grid_cell(p.x, p.y, p.z, cell); }
  // The grid level of a face reaching `reach` from `centre` (cells of 2^(level+1) >= 2 reach), false
  // when its cells would not fit.
  static bool filed(const Vec3& centre, double reach, int& level) {
    int exponent = 0;
    std::frexp(reach, &exponent);  // reach < 2^exponent
    level = exponent;
    const double cell = std::ldexp(1.0, level + 1);
    const double r = reach;
    return finite(centre) && std::isfinite(cell) && cell > 0.0 && fits(centre - Vec3{r, r, r}, cell) &&
           fits(centre + Vec3{r, r, r}, cell);
  }

  const std::vector<FaceInfo>& faces_;
  std::map<int, Grid> grids_;
  std::vector<size_t> unfiled_;
};

}  // namespace

void mark_seams(std::vector<EdgeInfo>& edges, const std::vector<FaceInfo>& faces) {
  const bool any_line = std::any_of(edges.begin(), edges.end(), [](const EdgeInfo& e) {
    return e.kind == CurveKind::Line && e.direction && e.length_mm > 0.0;
  });
  if (!any_line) return;
  const SeamCandidates candidates(faces);
  for (EdgeInfo& e : edges) {
    if (e.kind != CurveKind::Line || !e.direction || !(e.length_mm > 0.0)) continue;
    if (candidates.seam(e)) e.seam = true;
  }
}

std::optional<FaceSelectorKind> face_selector_of(std::string_view word) {
  const std::string w = word_key(word);
  if (w == "top" || w == "+z") return FaceSelectorKind::Top;
  if (w == "bottom" || w == "-z") return FaceSelectorKind::Bottom;
  if (w == "right" || w == "+x") return FaceSelectorKind::Right;
  if (w == "left" || w == "-x") return FaceSelectorKind::Left;
  if (w == "back" || w == "+y") return FaceSelectorKind::Back;
  if (w == "front" || w == "-y") return FaceSelectorKind::Front;
  if (w == "largest") return FaceSelectorKind::Largest;
  if (w == "smallest") return FaceSelectorKind::Smallest;
  if (w == "smallest_cylinder") return FaceSelectorKind::SmallestCylinder;
  if (w == "largest_cylinder") return FaceSelectorKind::LargestCylinder;
  if (w == "all") return FaceSelectorKind::All;
  if (w == "side" || w == "vertical") return FaceSelectorKind::Side;
  return std::nullopt;
}

std::optional<EdgeSelectorKind> edge_selector_of(std::string_view word) {
  const std::string w = word_key(word);
  if (w == "top") return EdgeSelectorKind::Top;
  if (w == "bottom") return EdgeSelectorKind::Bottom;
  if (w == "vertical") return EdgeSelectorKind::Vertical;
  if (w == "horizontal") return EdgeSelectorKind::Horizontal;
  if (w == "circular") return EdgeSelectorKind::Circular;
  if (w == "longest") return EdgeSelectorKind::Longest;
  if (w == "all" || w == "all_edges") return EdgeSelectorKind::All;
  return std::nullopt;
}

const char* face_selector_words() {
  return "top, bottom, right, left, back, front, +z, -z, +x, -x, +y, -y, largest, smallest, smallest_cylinder, "
         "largest_cylinder, all";
}
const char* edge_selector_words() { return "top, bottom, vertical, horizontal, circular, longest, all, all_edges"; }

double distance_to_edge(const EdgeInfo& e, const Vec3& p) {
  if (e.kind == CurveKind::Line && e.direction) {
    const Vec3& d = *e.direction;
    const double half = e.length_mm / 2.0;
    const double t = std::clamp(dot(p - e.center, d), -half, half);
    return distance(p, e.center + t * d);
  }
  if ((e.kind == CurveKind::Circle || e.kind == CurveKind::Arc) && e.radius > 0.0) {
    return std::fabs(distance(p, e.center) - e.radius);
  }
  return distance(p, e.center);
}

std::vector<size_t> select_faces(const std::vector<FaceInfo>& faces, const FaceRequest& request) {
  std::vector<size_t> among;
  for (size_t i : by_ids(faces, request.ids)) {
    const FaceInfo& f = faces[i];
    if (request.kind && f.kind != *request.kind) continue;
    if (request.radius && (f.kind != SurfaceKind::Cylindrical || !radius_matches(f.radius, request.radius))) continue;
    among.push_back(i);
  }
  const auto selector = request.selector;
  if (!selector || *selector == FaceSelectorKind::All) return among;
  if (*selector == FaceSelectorKind::Largest || *selector == FaceSelectorKind::Smallest) {
    const double sense = *selector == FaceSelectorKind::Largest ? 1.0 : -1.0;
    return extremes(among, sense, [&](size_t i) { return faces[i].area_mm2; });
  }
  if (*selector == FaceSelectorKind::SmallestCylinder || *selector == FaceSelectorKind::LargestCylinder) {
    std::vector<size_t> cylinders;
    for (size_t i : among) {
      if (faces[i].kind == SurfaceKind::Cylindrical) cylinders.push_back(i);
    }
    const double sense = *selector == FaceSelectorKind::LargestCylinder ? 1.0 : -1.0;
    return extremes(cylinders, sense, [&](size_t i) { return faces[i].radius; });
  }
  if (*selector == FaceSelectorKind::Side) {
    std::vector<size_t> walls;
    for (size_t i : among) {
      if (faces[i].normal && std::fabs(faces[i].normal->z) <= 1.0 - kAxisAlignment) walls.push_back(i);
    }
    return walls;
  }
  std::vector<size_t> facing_side;
  for (size_t i : among) {
    if (facing(faces[i]) == *selector) facing_side.push_back(i);
  }
  const auto [axis, sense] = side_axis(*selector);
  return extremes(facing_side, sense, [&](size_t i) { return faces[i].center.*axis; });
}

namespace {

std::vector<size_t> edges_by_selector(const std::vector<EdgeInfo>& edges, std::vector<size_t> among,
                                      std::optional<EdgeSelectorKind> selector) {
  if (!selector || *selector == EdgeSelectorKind::All) return among;
  std::vector<size_t> out;
  switch (*selector) {
    case EdgeSelectorKind::Top:
    case EdgeSelectorKind::Bottom: {
      // Edges lying flat at the extreme height: lines across Z, circles and arcs.
      std::vector<size_t> flat;
      for (size_t i : among) {
        if (!is_vertical_line(edges[i])) flat.push_back(i);
      }
      return extremes(flat, *selector == EdgeSelectorKind::Top ? 1.0 : -1.0, [&](size_t i) { return edges[i].center.z; });
    }
    case EdgeSelectorKind::Vertical:
      for (size_t i : among) if (is_vertical_line(edges[i])) out.push_back(i);
      return out;
    case EdgeSelectorKind::Horizontal:
      for (size_t i : among) if (is_horizontal_line(edges[i])) out.push_back(i);
      return out;
    case EdgeSelectorKind::Circular:
      for (size_t i : among) {
        if (edges[i].kind == CurveKind::Circle || edges[i].kind == CurveKind::Arc) out.push_back(i);
      }
      return out;
    case EdgeSelectorKind::Longest:
      return extremes(among, 1.0, [&](size_t i) { return edges[i].length_mm; });
    default:
      return among;
  }
}

}  // namespace

std::vector<size_t> select_edges(const std::vector<EdgeInfo>& edges, const EdgeRequest& request) {
  std::vector<size_t> among;
  for (size_t i : by_ids(edges, request.ids)) {
    const EdgeInfo& e = edges[i];
    if (e.seam) continue;
    if (request.kind && e.kind != *request.kind) continue;
    if (request.radius && !radius_matches(e.radius, request.radius)) continue;
    among.push_back(i);
  }
  among = edges_by_selector(edges, std::move(among), request.selector);
  if (!request.nearest_to) return among;
  return extremes(among, -1.0, [&](size_t i) { return distance_to_edge(edges[i], *request.nearest_to); });
}

}  // namespace orvela::topology
