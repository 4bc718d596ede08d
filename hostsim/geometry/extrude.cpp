// SPDX-License-Identifier: MIT
#include "geometry/extrude.h"

#include "geometry/exact_box.h"

#include <cmath>

#include <BRep_Builder.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Bnd_Box.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

gp_Vec to_vec(Vec3 v) { return gp_Vec(v.x, v.y, v.z); }

TopoDS_Shape moved(const TopoDS_Shape& s, Vec3 by) {
  gp_Trsf t;
  t.SetTranslation(to_vec(by));
  return BRepBuilderAPI_Transform(s, t, true).Shape();
}

// The prism of `faces` along `by`, the faces it starts and ends with added to `caps` (may be null). A
// region of several faces is swept face by face into one compound, in the faces' order: the kernel's
// prism of a compound costs about the square of its faces (2,000 discs 1.2 s, against 0.1 s face by face)
// and gives the same solids, faces, edges and vertices in the same order.
std::optional<TopoDS_Shape> prism_of(const TopoDS_Shape& faces, const gp_Vec& by, TopTools_IndexedMapOfShape* caps) {
  auto one = [&](const TopoDS_Shape& s) -> std::optional<TopoDS_Shape> {
    BRepPrimAPI_MakePrism prism(s, by, true);
    if (!prism.IsDone()) return std::nullopt;
    if (caps) {
      TopExp::MapShapes(prism.FirstShape(), TopAbs_FACE, *caps);
      TopExp::MapShapes(prism.LastShape(), TopAbs_FACE, *caps);
    }
    return prism.Shape();
  };
  if (faces.ShapeType() != TopAbs_COMPOUND || faces.NbChildren() < 2) return one(faces);
  TopoDS_Compound out;
  BRep_Builder builder;
  builder.MakeCompound(out);
  for (TopoDS_Iterator it(faces); it.More(); it.Next()) {
    auto solid = one(it.Value());
    if (!solid) return std::nullopt;
    builder.Add(out, *solid);
  }
  return TopoDS_Shape(out);
}

// One side swept from the sketch plane along `dir` (a unit vector), its walls leaning by the draft.
std::optional<TopoDS_Shape> sweep_side(const TopoDS_Shape& faces, const Frame& frame, Vec3 dir, const ExtrudeSide& side) {
  TopTools_IndexedMapOfShape caps;
  const std::optional<TopoDS_Shape> prism = prism_of(faces, to_vec(side.depth * dir), &caps);
  if (!prism) return std::nullopt;
  if (side.draft_deg == 0.0) return prism;
  // The walls turn about where they meet the sketch plane; a positive angle about the sweep
  // direction narrows the section away from the plane.
  gp_Pln neutral(gp_Pnt(frame.origin.x, frame.origin.y, frame.origin.z), gp_Dir(dir.x, dir.y, dir.z));
  double angle = (side.draft_outward ? -1.0 : 1.0) * side.draft_deg * M_PI / 180.0;
  BRepOffsetAPI_DraftAngle draft(*prism);
  for (TopExp_Explorer e(*prism, TopAbs_FACE); e.More(); e.Next()) {
    if (caps.Contains(e.Current())) continue;
    draft.Add(TopoDS::Face(e.Current()), gp_Dir(dir.x, dir.y, dir.z), angle, neutral);
    if (!draft.AddDone()) return std::nullopt;
  }
  draft.Build(kernel_progress());
  if (!draft.IsDone()) return std::nullopt;
  return draft.Shape();
}

}  // namespace

Outcome<Body> extrude(const Region& region, const Frame& frame, const std::optional<ExtrudeSide>& forward,
                      const std::optional<ExtrudeSide>& backward) {
  for (const auto* s : {&forward, &backward}) {
    if (!*s) continue;
    if (!((*s)->depth > 0) || !std::isfinite((*s)->depth) || !(std::fabs((*s)->draft_deg) < 90.0))
      return Outcome<Body>::refused(errc::kBadNumber);
  }
  if (!forward && !backward) return Outcome<Body>::refused(errc::kBadNumber);
  const TopoDS_Shape& faces = region.data()->faces;
  try {
    OCC_CATCH_SIGNALS
    bool drafted = (forward && forward->draft_deg != 0.0) || (backward && backward->draft_deg != 0.0);
    if (!drafted) {
      // One prism from the far end of the backward side through the plane to the far end of the
      // forward side, so a two-sided sweep has no seam at the sketch plane.
      double back = backward ? backward->depth : 0.0, front = forward ? forward->depth : 0.0;
      TopoDS_Shape start = back > 0 ? moved(faces, -back * frame.n) : faces;
      const std::optional<TopoDS_Shape> prism = prism_of(start, to_vec((back + front) * frame.n), nullptr);
      if (!prism) return Outcome<Body>::refused(errc::kBooleanFailed);
      return unnumbered_body(*prism);
    }
    std::optional<TopoDS_Shape> a, b;
    if (forward && !(a = sweep_side(faces, frame, frame.n, *forward))) return Outcome<Body>::refused(errc::kBooleanFailed);
    if (backward && !(b = sweep_side(faces, frame, -frame.n, *backward))) return Outcome<Body>::refused(errc::kBooleanFailed);
    if (a && b) {
      BRepAlgoAPI_Fuse fuse(*a, *b, kernel_progress());
      if (!fuse.IsDone() || fuse.HasErrors()) return Outcome<Body>::refused(errc::kBooleanFailed);
      ShapeUpgrade_UnifySameDomain unify(fuse.Shape(), true, true, false);
      unify.Build();
      return unnumbered_body(unify.Shape());
    }
    return unnumbered_body(a ? *a : *b);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

std::optional<double> through_all_depth(const Body& body, const Frame& frame, double sense) {
  if (body.empty()) return std::nullopt;
  Bnd_Box box;
  add_exact_box(body.shape()->shape, box);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  Vec3 dir = sense * frame.n;
  double far = -1e300, diag = std::hypot(x1 - x0, y1 - y0, z1 - z0);
  for (double x : {x0, x1})
    for (double y : {y0, y1})
      for (double z : {z0, z1}) far = std::max(far, dot(Vec3{x, y, z} - frame.origin, dir));
  // A margin past the body, so the sweep's end face never lies on one of the body's faces.
  return far > 1e-6 ? far + 1.0 + 0.01 * diag : far;
}

}  // namespace hostsim::geometry
