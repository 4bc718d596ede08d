// SPDX-License-Identifier: MIT
// Fillets and chamfers through BRepFilletAPI_MakeFillet and BRepFilletAPI_MakeChamfer. A refused build
// is tried once more at an eighth of the size: when that one builds, the size was what the faces could
// not take, which is the refusal the user can act on ("make it smaller"); otherwise the edge itself is
// the trouble.
#include "geometry/fillet.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepTools_History.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include "core/error_codes.h"
#include "geometry/fillet_groups.h"
#include "geometry/kernel_guard.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"
#include "geometry/shape_check.h"

namespace hostsim::geometry {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRetryShare = 0.125;

// The body's edges with these ids, in the order given; nullopt when one is missing.
std::optional<std::vector<TopoDS_Edge>> edges_of(const Body::Shape& s, const std::vector<int64_t>& ids) {
  std::vector<TopoDS_Edge> out;
  for (int64_t id : ids) {
    const int i = s.edge_position(id);
    if (i < 0) return std::nullopt;
    out.push_back(TopoDS::Edge(s.edges(i + 1)));
  }
  return out;
}

// The shape a builder made, when it made a valid solid; nullopt when it failed.
template <class Builder>
std::optional<TopoDS_Shape> built(Builder& b) {
  try {
    OCC_CATCH_SIGNALS
    b.Build(kernel_progress());
    if (!b.IsDone()) return std::nullopt;
    TopoDS_Shape s = b.Shape();
    if (s.IsNull() || !is_valid_shape(s)) return std::nullopt;
    return s;
  } catch (const Standard_Failure&) {
    return std::nullopt;
  }
}

// Builds with `make(scale)` (scale 1 the size asked for); refusals as described at the top.
template <class Builder>
Outcome<Body> edge_feature(const Body& before, const std::vector<int64_t>& edge_ids, int too_large, int failed,
                           const std::function<bool(Builder&, const std::vector<TopoDS_Edge>&, double)>& add) {
  if (before.empty()) return Outcome<Body>::refused(errc::kNoBaseBody);
  if (edge_ids.empty()) return Outcome<Body>::refused(edge_errc::kNoEdges);
  const Body::Shape& s = *before.shape();
  auto edges = edges_of(s, edge_ids);
  if (!edges) return Outcome<Body>::refused(edge_errc::kBadEdge);
  Builder b(s.shape);
  if (!add(b, *edges, 1.0)) return Outcome<Body>::refused(failed);
  if (auto shape = built(b)) {
    TopTools_ListOfShape args;
    args.Append(s.shape);
    Handle(BRepTools_History) history = new BRepTools_History(args, b);
    return numbered_body(*shape, before, nullptr, history);
  }
  // The retry at a smaller size only tells which refusal to give; past the budget it would not be looked at.
  if (kernel_budget_exceeded()) return Outcome<Body>::refused(failed);
  Builder smaller(s.shape);
  if (add(smaller, *edges, kRetryShare) && built(smaller)) return Outcome<Body>::refused(too_large);
  return Outcome<Body>::refused(failed);
}

// The face beside `e` that comes first in the body's face order.
TopoDS_Face first_face(const Body::Shape& s, const TopTools_IndexedDataMapOfShapeListOfShape& faces_of,
                       const TopoDS_Edge& e) {
  int best = 0;
  for (const auto& f : faces_of.FindFromKey(e)) {
    int i = s.faces.FindIndex(f);
    if (i > 0 && (best == 0 || i < best)) best = i;
  }
  return best > 0 ? TopoDS::Face(s.faces(best)) : TopoDS_Face();
}

// `before` with the feature that `in_groups` builds in groups, numbered; nullopt when the groups cannot
// build it or build something invalid (the one build then makes it or refuses it).
std::optional<Body> grouped_body(const Body& before, const std::function<std::optional<GroupedFillet>()>& in_groups) {
  std::optional<GroupedFillet> grouped;
  try {
    OCC_CATCH_SIGNALS
    grouped = in_groups();
    if (grouped && !is_valid_shape(grouped->shape)) grouped.reset();
  } catch (const Standard_Failure&) {
    grouped.reset();
  }
  if (!grouped) return std::nullopt;
  return numbered_body(grouped->shape, before, nullptr, grouped->history);
}

}  // namespace

Outcome<Body> fillet_edges(const Body& before, const std::vector<int64_t>& edge_ids, double radius) {
  if (!(radius > 0.0) || !std::isfinite(radius)) return Outcome<Body>::refused(errc::kBadNumber);
  if (!before.empty()) {
    if (auto edges = edges_of(*before.shape(), edge_ids)) {
      if (auto body = grouped_body(before, [&] { return fillet_in_groups(before.shape()->shape, *edges, radius); }))
        return std::move(*body);
    }
  }
  return fillet_edges_in_one_build(before, edge_ids, radius);
}

Outcome<Body> fillet_edges_in_one_build(const Body& before, const std::vector<int64_t>& edge_ids, double radius) {
  if (!(radius > 0.0) || !std::isfinite(radius)) return Outcome<Body>::refused(errc::kBadNumber);
  return edge_feature<BRepFilletAPI_MakeFillet>(
      before, edge_ids, edge_errc::kFilletTooLarge, edge_errc::kFilletFailed,
      [&](BRepFilletAPI_MakeFillet& b, const std::vector<TopoDS_Edge>& edges, double scale) {
        for (const auto& e : edges) b.Add(radius * scale, e);
        return b.NbContours() > 0;
      });
}

std::optional<double> time_kernel_fillet(const Body& before, const std::vector<int64_t>& edge_ids, double radius) {
  if (before.empty()) return std::nullopt;
  auto edges = edges_of(*before.shape(), edge_ids);
  if (!edges) return std::nullopt;
  try {
    OCC_CATCH_SIGNALS
    const auto start = std::chrono::steady_clock::now();
    BRepFilletAPI_MakeFillet b(before.shape()->shape);
    for (const auto& e : *edges) b.Add(radius, e);
    b.Build(kernel_progress());
    if (!b.IsDone() || b.Shape().IsNull()) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } catch (const Standard_Failure&) {
    return std::nullopt;
  }
}

namespace {

bool chamfer_size_ok(const ChamferSize& size) {
  return size.leg1 > 0.0 && std::isfinite(size.leg1) &&
         (size.two_legs ? size.leg2_or_angle > 0.0 && std::isfinite(size.leg2_or_angle)
                        : size.leg2_or_angle > 0.0 && size.leg2_or_angle < 90.0);
}

// The edge bevelled `size` times `scale`, its first leg on `face`.
void add_chamfer(BRepFilletAPI_MakeChamfer& b, const ChamferSize& size, double scale, const TopoDS_Edge& e,
                 const TopoDS_Face& face) {
  if (size.two_legs)
    b.Add(size.leg1 * scale, size.leg2_or_angle * scale, e, face);
  else
    b.AddDA(size.leg1 * scale, size.leg2_or_angle * kPi / 180.0, e, face);
}

// The face beside each edge that takes the first leg; nullopt when an edge has none.
std::optional<std::vector<TopoDS_Face>> first_legs(const Body::Shape& s, const std::vector<TopoDS_Edge>& edges) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of;
  TopExp::MapShapesAndAncestors(s.shape, TopAbs_EDGE, TopAbs_FACE, faces_of);
  std::vector<TopoDS_Face> out;
  for (const auto& e : edges) {
    if (!faces_of.Contains(e)) return std::nullopt;
    out.push_back(first_face(s, faces_of, e));
    if (out.back().IsNull()) return std::nullopt;
  }
  return out;
}

}  // namespace

Outcome<Body> chamfer_edges(const Body& before, const std::vector<int64_t>& edge_ids, const ChamferSize& size) {
  if (!chamfer_size_ok(size)) return Outcome<Body>::refused(errc::kBadNumber);
  if (!before.empty()) {
    const Body::Shape& s = *before.shape();
    const auto edges = edges_of(s, edge_ids);
    const auto legs = edges ? first_legs(s, *edges) : std::nullopt;
    const auto bevel = [&](const TopoDS_Shape& body, const std::vector<size_t>& group,
                           const std::function<TopoDS_Face(const TopoDS_Face&)>& in_body) {
      auto mc = std::make_unique<BRepFilletAPI_MakeChamfer>(body);
      for (size_t k : group) add_chamfer(*mc, size, 1.0, (*edges)[k], in_body((*legs)[k]));
      return std::unique_ptr<BRepFilletAPI_LocalOperation>(std::move(mc));
    };
    if (legs) {
      if (auto body = grouped_body(before, [&] { return edges_in_groups(s.shape, *edges, bevel); }))
        return std::move(*body);
    }
  }
  return chamfer_edges_in_one_build(before, edge_ids, size);
}

Outcome<Body> chamfer_edges_in_one_build(const Body& before, const std::vector<int64_t>& edge_ids,
                                         const ChamferSize& size) {
  if (!chamfer_size_ok(size)) return Outcome<Body>::refused(errc::kBadNumber);
  if (before.empty()) return Outcome<Body>::refused(errc::kNoBaseBody);
  return edge_feature<BRepFilletAPI_MakeChamfer>(
      before, edge_ids, edge_errc::kChamferTooLarge, edge_errc::kChamferFailed,
      [&](BRepFilletAPI_MakeChamfer& b, const std::vector<TopoDS_Edge>& edges, double scale) {
        const auto legs = first_legs(*before.shape(), edges);
        if (!legs) return false;
        for (size_t k = 0; k < edges.size(); ++k) add_chamfer(b, size, scale, edges[k], (*legs)[k]);
        return b.NbContours() > 0;
      });
}

}  // namespace hostsim::geometry
