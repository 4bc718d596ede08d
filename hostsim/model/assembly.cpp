// SPDX-License-Identifier: MIT
#include "model/assembly.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/document.h"

namespace hostsim::model {
namespace {

using geometry::Vec3;

// Directions closer than this (as 1 − |cos|) count as parallel; dot products below it as
// perpendicular. Positions hold to kPositionTolerance mm.
constexpr double kAngularTolerance = 1e-9;
constexpr double kPositionTolerance = 1e-7;

bool parallel(Vec3 a, Vec3 b) { return 1.0 - std::fabs(dot(a, b)) < kAngularTolerance; }
bool perpendicular(Vec3 a, Vec3 b) { return std::fabs(dot(a, b)) < kAngularTolerance; }

// Two unit vectors across `d`.
std::pair<Vec3, Vec3> across(Vec3 d) {
  Vec3 seed = std::fabs(d.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Vec3 u = cross(d, seed);
  u = (1.0 / norm(u)) * u;
  return {u, cross(d, u)};
}

// One equation a·(t[j] − t[i]) = d − a·(P_j − P_i) on the origins, with P the points as they are now:
// `residual` is what the two components must still move apart along `a`.
struct Row {
  int i = -1, j = -1;  // components (-1: the top part)
  Vec3 a;
  double residual = 0.0;
};

// The equations a mate gives with its two surfaces as they are now; nullopt when the pair does not fit
// its kind or its orientation does not hold (the reason in `why`). Chooses the side of a distance or
// tangency when `choose_side` is set (a new mate), else keeps m.side.
std::optional<std::vector<Row>> mate_rows(Mate& m, const MateSurface& s1, const MateSurface& s2, bool choose_side,
                                          int& error, std::string& why) {
  using K = MateSurface::Kind;
  const bool pp = s1.kind == K::Plane && s2.kind == K::Plane;
  const bool cc = s1.kind == K::Cylinder && s2.kind == K::Cylinder;
  const bool pc = s1.kind != s2.kind;
  const int i = m.first.component, j = m.second.component;
  std::vector<Row> rows;
  auto unfit = [&]() -> std::optional<std::vector<Row>> {
    error = errc::kBadFace;
    why = "Объекты не подходят для сопряжения этого типа.";
    return std::nullopt;
  };
  auto unreachable = [&](const char* text) -> std::optional<std::vector<Row>> {
    error = errc::kInvalidOperation;
    why = text;
    return std::nullopt;
  };
  // Alignment of two directions that must be parallel.
  auto oriented = [&](Vec3 a, Vec3 b) {
    if (!parallel(a, b)) return false;
    const double c = dot(a, b);
    return m.direction == 0 || (m.direction < 0 ? c < 0 : c > 0);
  };
  switch (m.code) {
    case k3d::mc_Coincidence:
    case k3d::mc_Distance: {
      if (pp) {
        if (!oriented(s1.dir, s2.dir))
          return unreachable("Плоскости не параллельны или направлены не так, как требует выравнивание; "
                             "компоненты не поворачиваются.");
        double gap = dot(s1.dir, s2.point - s1.point);
        double want = 0.0;
        if (m.code == k3d::mc_Distance) {
          if (choose_side) m.side = gap < -kPositionTolerance ? -1 : 1;
          want = m.side * m.value;
        }
        rows.push_back({i, j, s1.dir, want - gap});
        return rows;
      }
      if (pc && m.code == k3d::mc_Distance) break;  // a plane and an axis, below
      return unfit();
    }
    case k3d::mc_Tangency:
      if (!pc) return unfit();
      break;
    case k3d::mc_Concentric: {
      if (!cc) return unfit();
      if (!oriented(s1.dir, s2.dir))
        return unreachable("Оси не параллельны или направлены не так, как требует выравнивание; компоненты не "
                           "поворачиваются.");
      auto [u, v] = across(s1.dir);
      rows.push_back({i, j, u, -dot(u, s2.point - s1.point)});
      rows.push_back({i, j, v, -dot(v, s2.point - s1.point)});
      return rows;
    }
    case k3d::mc_Parallel: {
      bool holds = pc ? perpendicular(s1.dir, s2.dir) : oriented(s1.dir, s2.dir);
      if (!holds) return unreachable("Объекты не параллельны; компоненты не поворачиваются.");
      return rows;
    }
    case k3d::mc_Perpendicular: {
      bool holds = pc ? parallel(s1.dir, s2.dir) : perpendicular(s1.dir, s2.dir);
      if (!holds) return unreachable("Объекты не перпендикулярны; компоненты не поворачиваются.");
      return rows;
    }
    case k3d::mc_Angle: {
      if (!std::isfinite(m.value)) return unfit();
      double c = std::clamp(dot(s1.dir, s2.dir), -1.0, 1.0);
      if (pc) c = std::sqrt(std::max(0.0, 1.0 - c * c));  // between a plane and an axis
      const double deg = std::acos(c) * 180.0 / M_PI;
      const double want = std::fmod(std::fabs(m.value), 360.0);
      auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
      if (!(near(deg, want) || near(180.0 - deg, want) || near(360.0 - deg, want)))
        return unreachable("Угол между объектами другой; компоненты не поворачиваются.");
      return rows;
    }
    default:
      error = errc::kBadNumber;
      why = "Неизвестный тип сопряжения.";
      return std::nullopt;
  }
  // A plane and a cylinder's axis: the axis parallel to the plane at `value` (distance) or the
  // radius (tangency) from it.
  const bool plane_first = s1.kind == K::Plane;
  const MateSurface& p = plane_first ? s1 : s2;
  const MateSurface& c = plane_first ? s2 : s1;
  if (!perpendicular(p.dir, c.dir)) return unreachable("Ось цилиндра не параллельна плоскости; компоненты не поворачиваются.");
  const double gap = dot(p.dir, c.point - p.point);
  if (choose_side) {
    m.side = m.direction != 0 ? m.direction : (gap < -kPositionTolerance ? -1 : 1);
  }
  const double want = m.side * (m.code == k3d::mc_Tangency ? c.radius : m.value);
  // The equation runs from the plane's component to the cylinder's.
  const int pi = plane_first ? i : j, ci = plane_first ? j : i;
  rows.push_back({pi, ci, p.dir, want - gap});
  return rows;
}

}  // namespace

std::optional<int> AssemblyModel::index_of(const Document* doc, const Document* top) const {
  if (doc == top) return -1;
  for (size_t k = 0; k < components_.size(); ++k)
    if (components_[k].doc.get() == doc) return static_cast<int>(k);
  return std::nullopt;
}

std::optional<MateSurface> AssemblyModel::surface(const MateEnd& end, Document& top) const {
  Document* doc = &top;
  if (end.component >= 0) {
    if (end.component >= static_cast<int>(components_.size())) return std::nullopt;
    doc = components_[static_cast<size_t>(end.component)].doc.get();
  }
  if (!doc || !doc->part()) return std::nullopt;
  const Vec3 off = doc->placement();
  const auto& e = end.entity;
  MateSurface s;
  switch (e.kind) {
    case MateEntity::Kind::BasePlane: {
      auto f = geometry::base_frame(static_cast<geometry::BasePlaneKind>(e.base));
      s.point = f.origin + off;
      s.dir = f.n;
      return s;
    }
    case MateEntity::Kind::Plane: {
      const Checkpoint* cp = doc->part()->checkpoint(static_cast<uint64_t>(e.id));
      if (!cp || !cp->datum.plane) return std::nullopt;
      s.point = cp->datum.plane->origin + off;
      s.dir = cp->datum.plane->n;
      return s;
    }
    case MateEntity::Kind::Face: {
      auto f = geometry::face(doc->part()->result(), e.id);
      if (!f) return std::nullopt;
      if (f->kind == geometry::SurfaceKind::Planar && f->normal) {
        s.point = f->centre + off;
        s.dir = *f->normal;
        return s;
      }
      if (f->kind == geometry::SurfaceKind::Cylindrical && f->axis) {
        s.kind = MateSurface::Kind::Cylinder;
        s.point = f->axis->point + off;
        s.dir = f->axis->dir;
        s.radius = f->radius;
        return s;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

int AssemblyModel::add_mate(Mate m, Document& top, std::string& why) {
  auto s1 = surface(m.first, top), s2 = surface(m.second, top);
  if (!s1 || !s2) {
    why = "Объекты не подходят для сопряжения этого типа.";
    return errc::kBadFace;
  }
  if (m.first.component == m.second.component) {
    why = "Сопряжение связывает объекты одного компонента.";
    return errc::kInvalidOperation;
  }
  int error = 0;
  if (!mate_rows(m, *s1, *s2, true, error, why)) return error;
  mates_.push_back(m);
  if (!solve({m.first.component, m.second.component}, top, why)) {
    mates_.pop_back();
    if (indexed_ > mates_.size()) {  // the refused mate was indexed last: take it out again
      for (int c : {m.first.component, m.second.component}) {
        if (c < 0 || static_cast<size_t>(c) >= by_component_.size()) continue;
        auto& list = by_component_[static_cast<size_t>(c)];
        if (!list.empty() && list.back() == mates_.size()) list.pop_back();
      }
      indexed_ = mates_.size();
    }
    return errc::kInvalidOperation;
  }
  return 0;
}

const std::vector<std::vector<size_t>>& AssemblyModel::mates_by_component() {
  if (indexed_ > mates_.size()) {  // not as indexed: index them all again
    by_component_.clear();
    indexed_ = 0;
  }
  if (by_component_.size() < components_.size()) by_component_.resize(components_.size());
  for (; indexed_ < mates_.size(); ++indexed_) {
    const Mate& m = mates_[indexed_];
    for (int c : {m.first.component, m.second.component}) {
      if (c < 0) continue;
      if (static_cast<size_t>(c) >= by_component_.size()) by_component_.resize(static_cast<size_t>(c) + 1);
      auto& list = by_component_[static_cast<size_t>(c)];
      if (list.empty() || list.back() != indexed_) list.push_back(indexed_);
    }
  }
  return by_component_;
}

bool AssemblyModel::resolve(const std::vector<int>& changed, Document& top) {
  std::string why;
  return solve(changed, top, why);
}

bool AssemblyModel::solve(const std::vector<int>& seeds, Document& top, std::string& why) {
  auto is_free = [&](int c) {
    return c >= 0 && c < static_cast<int>(components_.size()) && !components_[static_cast<size_t>(c)].fixed;
  };
  // The free components linked to the seeds through mates; fixed ones and the top part end a chain.
  // Only the mates of the group are read, so a solve costs what it moves, not the whole assembly.
  const auto& by_component = mates_by_component();
  std::set<int> group;
  std::vector<int> todo;
  std::vector<size_t> touching;  // the mates of the group's components
  for (int s : seeds)
    if (is_free(s) && group.insert(s).second) todo.push_back(s);
  while (!todo.empty()) {
    int c = todo.back();
    todo.pop_back();
    for (size_t k : by_component[static_cast<size_t>(c)]) {
      touching.push_back(k);
      const Mate& m = mates_[k];
      int other = m.first.component == c ? m.second.component : m.first.component;
      if (is_free(other) && group.insert(other).second) todo.push_back(other);
    }
  }
  if (!mates_.empty()) touching.push_back(mates_.size() - 1);  // a new mate between fixed ends is still checked
  std::sort(touching.begin(), touching.end());
  touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
  // The equations of every mate touching the group, in the order they were added, with surfaces that
  // are still there.
  std::vector<Row> rows;
  for (size_t k : touching) {
    Mate& m = mates_[k];
    auto s1 = surface(m.first, top), s2 = surface(m.second, top);
    if (!s1 || !s2) continue;
    int error = 0;
    std::string reason;
    auto r = mate_rows(m, *s1, *s2, false, error, reason);
    if (!r) {
      // An orientation that no longer holds (a linked part changed) is skipped like a vanished face,
      // except for the mate being added, which was checked already.
      continue;
    }
    rows.insert(rows.end(), r->begin(), r->end());
  }
  // Unknowns: the moves of the group's components, three each. Gram-Schmidt on the rows gives an
  // orthonormal set with its right-hand sides; a row left with nothing is redundant when its residual
  // vanishes and contradicts the others when not. The least move is then the sum of the basis rows
  // times their right-hand sides.
  std::vector<int> order(group.begin(), group.end());
  const size_t n = 3 * order.size();
  auto slot = [&](int c) -> std::optional<size_t> {
    auto it = std::lower_bound(order.begin(), order.end(), c);
    if (it == order.end() || *it != c) return std::nullopt;
    return 3 * static_cast<size_t>(it - order.begin());
  };
  std::vector<std::vector<double>> basis;
  std::vector<double> rhs;
  for (const Row& r : rows) {
    std::vector<double> v(n, 0.0);
    if (auto s = slot(r.j)) v[*s] += r.a.x, v[*s + 1] += r.a.y, v[*s + 2] += r.a.z;
    if (auto s = slot(r.i)) v[*s] -= r.a.x, v[*s + 1] -= r.a.y, v[*s + 2] -= r.a.z;
    double b = r.residual;
    for (size_t k = 0; k < basis.size(); ++k) {
      double p = 0.0;
      for (size_t q = 0; q < n; ++q) p += basis[k][q] * v[q];
      for (size_t q = 0; q < n; ++q) v[q] -= p * basis[k][q];
      b -= p * rhs[k];
    }
    double len = 0.0;
    for (double x : v) len += x * x;
    len = std::sqrt(len);
    if (len < 1e-9) {
      if (std::fabs(b) > kPositionTolerance) {
        why = "Сопряжение противоречит ранее наложенным сопряжениям или фиксации компонентов.";
        return false;
      }
      continue;
    }
    for (double& x : v) x /= len;
    basis.push_back(std::move(v));
    rhs.push_back(b / len);
  }
  std::vector<double> move(n, 0.0);
  for (size_t k = 0; k < basis.size(); ++k)
    for (size_t q = 0; q < n; ++q) move[q] += rhs[k] * basis[k][q];
  for (size_t g = 0; g < order.size(); ++g) {
    Document& d = *components_[static_cast<size_t>(order[g])].doc;
    Vec3 by{move[3 * g], move[3 * g + 1], move[3 * g + 2]};
    if (norm(by) == 0.0) continue;
    Vec3 to = d.placement() + by;
    // Snap what the move made a hair off a round value, so coplanar faces agree exactly.
    auto snap = [](double x) {
      double r = std::round(x * 1e9) / 1e9;
      return std::fabs(r - x) < 1e-12 * std::max(1.0, std::fabs(x)) ? r : x;
    };
    d.set_placement({snap(to.x), snap(to.y), snap(to.z)});
  }
  return true;
}

std::optional<geometry::Box> document_box(Document& doc) {
  std::optional<geometry::Box> box;
  auto take = [&](const geometry::Box& b) {
    if (!box) {
      box = b;
      return;
    }
    box->min = {std::min(box->min.x, b.min.x), std::min(box->min.y, b.min.y), std::min(box->min.z, b.min.z)};
    box->max = {std::max(box->max.x, b.max.x), std::max(box->max.y, b.max.y), std::max(box->max.z, b.max.z)};
  };
  if (doc.part())
    if (auto b = geometry::bounding_box(doc.part()->result())) take(*b);
  if (doc.assembly())
    for (auto& c : doc.assembly()->components())
      if (auto b = document_box(*c.doc)) {
        const Vec3 at = c.doc->placement();
        take({b->min + at, b->max + at});
      }
  return box;
}

namespace {

void add_placed(Document& doc, Vec3 at, PlacedContent& out) {
  if (auto* part = doc.part()) {
    const geometry::Body& body = part->result();
    if (!body.empty()) out.bodies.push_back({body, at, part->properties().density});
  }
  if (!doc.assembly()) return;
  for (auto& c : doc.assembly()->components()) {
    if (c.missing) {
      const std::string& name = c.doc->part()->properties().name;
      out.missing.push_back("«" + name + "» (" + c.file + ")");
      continue;
    }
    add_placed(*c.doc, at + c.doc->placement(), out);
  }
}

}  // namespace

PlacedContent placed_content(Document& doc) {
  PlacedContent out;
  add_placed(doc, {0, 0, 0}, out);
  return out;
}

FileStamp file_stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_size)};
}

geometry::FaceInfo placed_face(geometry::FaceInfo face, Vec3 by) {
  face.centre = face.centre + by;
  if (face.frame) face.frame->origin = face.frame->origin + by;
  if (face.axis) face.axis->point = face.axis->point + by;
  return face;
}

}  // namespace hostsim::model
