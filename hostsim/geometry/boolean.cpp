// SPDX-License-Identifier: MIT
#include "geometry/boolean.h"

#include "geometry/exact_box.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools_History.hxx>
#include <Bnd_Box.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_ListOfShape.hxx>

#include "common/grid_cell.h"
#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

Bnd_Box box_of(const TopoDS_Shape& s) {
  Bnd_Box b;
  add_exact_box(s, b);
  return b;
}

// True when the two boxes share a volume, not just a face.
bool boxes_overlap(const Bnd_Box& a, const Bnd_Box& b) {
  if (a.IsVoid() || b.IsVoid()) return false;
  double ax0, ay0, az0, ax1, ay1, az1, bx0, by0, bz0, bx1, by1, bz1;
  a.Get(ax0, ay0, az0, ax1, ay1, az1);
  b.Get(bx0, by0, bz0, bx1, by1, bz1);
  constexpr double kMin = 1e-6;
  return std::min(ax1, bx1) - std::max(ax0, bx0) > kMin && std::min(ay1, by1) - std::max(ay0, by0) > kMin &&
         std::min(az1, bz1) - std::max(az0, bz0) > kMin;
}

constexpr double kSamePlace = 1e-6;

// True when two boxes are the same within modelling tolerance.
bool same_place(const Bnd_Box& a, const Bnd_Box& b) {
  double ax0, ay0, az0, ax1, ay1, az1, bx0, by0, bz0, bx1, by1, bz1;
  a.Get(ax0, ay0, az0, ax1, ay1, az1);
  b.Get(bx0, by0, bz0, bx1, by1, bz1);
  constexpr double kTol = kSamePlace;
  return std::abs(ax0 - bx0) < kTol && std::abs(ay0 - by0) < kTol && std::abs(az0 - bz0) < kTol &&
         std::abs(ax1 - bx1) < kTol && std::abs(ay1 - by1) < kTol && std::abs(az1 - bz1) < kTol;
}

// The boxes of a result's unnumbered shapes by the cell their lower corner lies in, cells as wide as the
// tolerance of same_place(): a box in the same place as another lies in its cell or a neighbouring one,
// so a lost shape is looked for among a few, not among every shape of a result of thousands.
class PlaceIndex {
 public:
  void add(int j, const Bnd_Box& b) {
    if (auto c = cell_of(b))
      cells_[*c].push_back(j);
    else
      far_.push_back(j);
  }
  // The smallest j added whose box `fits` says is free and in place; 0 when none.
  template <class Fits>
  int first(const Bnd_Box& b, const Fits& fits) const {
    int best = 0;
    auto look = [&](const std::vector<int>& js) {
      for (int j : js)
        if ((best == 0 || j < best) && fits(j)) best = j;
    };
    look(far_);
    if (auto c = cell_of(b)) {
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dz = -1; dz <= 1; ++dz) {
            auto it = cells_.find(Cell{c->x + dx, c->y + dy, c->z + dz});
            if (it != cells_.end()) look(it->second);
          }
    } else {
      for (const auto& [cell, js] : cells_) look(js);
    }
    return best;
  }

 private:
  using Cell = orvela::GridCell;
  // Boxes far out (or open) are kept aside and always looked at.
  static std::optional<Cell> cell_of(const Bnd_Box& b) {
    double x0, y0, z0, x1, y1, z1;
    b.Get(x0, y0, z0, x1, y1, z1);
    constexpr double kFar = 1e9;
    if (!(std::abs(x0) < kFar && std::abs(y0) < kFar && std::abs(z0) < kFar)) return std::nullopt;
    return orvela::grid_cell(x0, y0, z0, kSamePlace);
  }
  std::unordered_map<Cell, std::vector<int>, orvela::GridCellHash> cells_;
  std::vector<int> far_;
};

// The images of `s` after `history` (`s` itself when it kept its shape) and then `then` (may be null), in
// the order the first step gives them: a piece of a split shape keeps its place among the pieces when the
// second step changes it. (BRepTools_History::Merge would order the images of a shape by the hash of the
// shapes, that is by their addresses, so which piece kept the shape's id could change from run to run.)
// Empty when a step removed `s` or all its images.
TopTools_ListOfShape images_of(const TopoDS_Shape& s, const Handle(BRepTools_History)& history,
                               const Handle(BRepTools_History)& then) {
  TopTools_ListOfShape images;
  if (!history.IsNull()) {
    if (history->IsRemoved(s)) return images;
    images = history->Modified(s);
  }
  if (images.IsEmpty()) images.Append(s);
  if (then.IsNull()) return images;
  TopTools_ListOfShape out;
  for (const auto& img : images) {
    if (then->IsRemoved(img)) continue;
    const TopTools_ListOfShape& next = then->Modified(img);
    if (next.IsEmpty()) out.Append(img);
    else
      for (const auto& n : next) out.Append(n);
  }
  return out;
}

// Gives every face (or edge) of `result` its id: first the images of the body's own, which keep their
// ids (a piece split off gets a new one), then the images of the tool's, then whatever is left. The
// images are those of `history` followed by `then` (may be null).
void number(TopAbs_ShapeEnum type, const TopTools_IndexedMapOfShape& result, std::vector<int64_t>& ids,
            const Body::Shape* before, const TopTools_IndexedMapOfShape& tool, const Handle(BRepTools_History)& history,
            const Handle(BRepTools_History)& then, int64_t& next) {
  ids.assign(static_cast<size_t>(result.Extent()), 0);
  // Answers whether `s` got an image in the result (a removed shape got none).
  auto give = [&](const TopoDS_Shape& s, int64_t id) {
    const TopTools_ListOfShape images = images_of(s, history, then);
    bool first = true;
    for (const auto& img : images) {
      int i = result.FindIndex(img);
      if (i <= 0 || ids[static_cast<size_t>(i - 1)] != 0) continue;
      ids[static_cast<size_t>(i - 1)] = (first && id != 0) ? id : next++;
      first = false;
    }
    return !first;
  };
  if (before) {
    const auto& own = type == TopAbs_FACE ? before->faces : before->edges;
    const auto& own_ids = type == TopAbs_FACE ? before->face_ids : before->edge_ids;
    std::vector<int> lost;
    for (int i = 1; i <= own.Extent(); ++i)
      if (!give(own(i), own_ids[static_cast<size_t>(i - 1)])) lost.push_back(i);
    // Some operations (fillets, shells) rebuild faces they do not change and report their untouched
    // edges and faces as removed or with no image; such a shape is found again as the unnumbered one of the
    // result in the same place, so a later feature that refers to it still finds it.
    if (!lost.empty()) {
      std::vector<Bnd_Box> boxes(static_cast<size_t>(result.Extent()));
      PlaceIndex places;
      for (int j = 1; j <= result.Extent(); ++j) {
        if (ids[static_cast<size_t>(j - 1)] != 0) continue;
        boxes[static_cast<size_t>(j - 1)] = box_of(result(j));
        if (!boxes[static_cast<size_t>(j - 1)].IsVoid()) places.add(j, boxes[static_cast<size_t>(j - 1)]);
      }
      // Each lost shape takes the first unnumbered shape of the result in its place.
      for (int i : lost) {
        const Bnd_Box b = box_of(own(i));
        if (b.IsVoid()) continue;
        const int j = places.first(b, [&](int k) {
          return ids[static_cast<size_t>(k - 1)] == 0 && same_place(b, boxes[static_cast<size_t>(k - 1)]);
        });
        if (j > 0) ids[static_cast<size_t>(j - 1)] = own_ids[static_cast<size_t>(i - 1)];
      }
    }
  }
  for (int i = 1; i <= tool.Extent(); ++i) give(tool(i), 0);
  for (auto& id : ids)
    if (id == 0) id = next++;
}

// numbered_body() with the images of a shape those of `history` followed by `then` (may be null).
Body numbered_in_steps(const TopoDS_Shape& result, const Body& before, const Body* tool,
                       const Handle(BRepTools_History)& history, const Handle(BRepTools_History)& then) {
  auto s = std::make_shared<Body::Shape>();
  s->shape = result;
  TopExp::MapShapes(result, TopAbs_FACE, s->faces);
  TopExp::MapShapes(result, TopAbs_EDGE, s->edges);
  int64_t next_face = before.next_face_id(), next_edge = before.next_edge_id();
  const Body::Shape* own = before.shape() && !before.shape()->shape.IsNull() ? before.shape().get() : nullptr;
  static const TopTools_IndexedMapOfShape none;
  const bool has_tool = tool && tool->shape();
  number(TopAbs_FACE, s->faces, s->face_ids, own, has_tool ? tool->shape()->faces : none, history, then, next_face);
  number(TopAbs_EDGE, s->edges, s->edge_ids, own, has_tool ? tool->shape()->edges : none, history, then, next_edge);
  return Body(std::move(s), next_face, next_edge);
}

}  // namespace

Body numbered_body(const TopoDS_Shape& result, const Body& before, const Body* tool,
                   const Handle(BRepTools_History)& history) {
  return numbered_in_steps(result, before, tool, history, nullptr);
}

Outcome<Body> combine(const Body& before, const Body& tool, CombineKind kind) {
  bool empty = before.empty();
  if (kind == CombineKind::Cut) {
    if (empty) return Outcome<Body>::refused(errc::kNoBaseBody);
    if (!boxes_overlap(box_of(before.shape()->shape), box_of(tool.shape()->shape)))
      return Outcome<Body>::refused(errc::kCutMissesBody);
  }
  if (empty) return numbered_body(tool.shape()->shape, before, &tool, nullptr);
  try {
    OCC_CATCH_SIGNALS
    TopoDS_Shape result;
    Handle(BRepTools_History) history;
    if (kind == CombineKind::Add) {
      BRepAlgoAPI_Fuse op(before.shape()->shape, tool.shape()->shape, kernel_progress());
      if (!op.IsDone() || op.HasErrors()) return Outcome<Body>::refused(errc::kBooleanFailed);
      result = op.Shape();
      history = op.History();
    } else {
      BRepAlgoAPI_Cut op(before.shape()->shape, tool.shape()->shape, kernel_progress());
      if (!op.IsDone() || op.HasErrors()) return Outcome<Body>::refused(errc::kBooleanFailed);
      result = op.Shape();
      history = op.History();
    }
    return merged_numbered_body(result, before, &tool, history);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

Body merged_numbered_body(const TopoDS_Shape& result, const Body& before, const Body* tool,
                          Handle(BRepTools_History) history) {
  ShapeUpgrade_UnifySameDomain unify(result, true, true, false);
  unify.Build();
  return numbered_in_steps(unify.Shape(), before, tool, history, unify.History());
}

}  // namespace hostsim::geometry
