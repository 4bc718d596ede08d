// SPDX-License-Identifier: MIT
#include "geometry/copy.h"

#include <cmath>
#include <memory>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "core/error_codes.h"
#include "geometry/shape.h"

namespace hostsim::geometry {

Motion Motion::turn(const Axis& axis, double degrees) {
  Motion m;
  m.kind = Kind::Turn;
  m.axis = axis;
  m.degrees = degrees;
  return m;
}

Motion Motion::shift(Vec3 by) {
  Motion m;
  m.kind = Kind::Shift;
  m.by = by;
  return m;
}

Motion Motion::reflect(const Frame& plane) {
  Motion m;
  m.kind = Kind::Reflect;
  m.plane = plane;
  return m;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

gp_Pnt point(Vec3 p) { return gp_Pnt(p.x, p.y, p.z); }

constexpr double kSame = 1e-7;  // mm and radians: what counts as one plane, line or circle

// Whether two faces may lie on one surface, so that merging them could be due: planes in one plane,
// cylinders on one axis with one radius; any other pair of one kind is taken as a candidate.
bool may_share_surface(const TopoDS_Face& a, const TopoDS_Face& b) {
  BRepAdaptor_Surface sa(a, false), sb(b, false);
  if (sa.GetType() != sb.GetType()) return false;
  if (sa.GetType() == GeomAbs_Plane) {
    const gp_Pln pa = sa.Plane(), pb = sb.Plane();
    return pa.Axis().IsParallel(pb.Axis(), kSame) && pa.Distance(pb.Location()) < kSame;
  }
  if (sa.GetType() == GeomAbs_Cylinder) {
    const gp_Cylinder ca = sa.Cylinder(), cb = sb.Cylinder();
    return std::fabs(ca.Radius() - cb.Radius()) < kSame && ca.Axis().IsCoaxial(cb.Axis(), kSame, kSame);
  }
  return true;
}

// The same for two edges: lines on one line, circles on one circle, any other pair of one kind.
bool may_share_curve(const TopoDS_Edge& a, const TopoDS_Edge& b) {
  if (BRep_Tool::Degenerated(a) || BRep_Tool::Degenerated(b)) return false;
  BRepAdaptor_Curve ca(a), cb(b);
  if (ca.GetType() != cb.GetType()) return false;
  if (ca.GetType() == GeomAbs_Line) {
    const gp_Lin la = ca.Line(), lb = cb.Line();
    return la.Direction().IsParallel(lb.Direction(), kSame) && la.Distance(lb.Location()) < kSame;
  }
  if (ca.GetType() == GeomAbs_Circle) {
    const gp_Circ oa = ca.Circle(), ob = cb.Circle();
    return std::fabs(oa.Radius() - ob.Radius()) < kSame && oa.Location().Distance(ob.Location()) < kSame &&
           oa.Axis().IsParallel(ob.Axis(), kSame);
  }
  return true;
}

// Whether merging faces or edges on one surface or curve (ShapeUpgrade_UnifySameDomain) could change
// `shape`: two faces beside one edge that may share a surface, or a vertex joining just two edges that
// may share a curve. The merge itself rebuilds the whole shape for every change it weighs and grows
// with the square of the faces; most copies (holes, bosses apart) leave nothing to merge, and this
// look costs one pass.
bool may_merge(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of, edges_of;
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_of);
  for (int i = 1; i <= faces_of.Extent(); ++i) {
    const auto& faces = faces_of(i);
    if (faces.Extent() == 2 && may_share_surface(TopoDS::Face(faces.First()), TopoDS::Face(faces.Last()))) return true;
  }
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_VERTEX, TopAbs_EDGE, edges_of);
  for (int i = 1; i <= edges_of.Extent(); ++i) {
    const auto& edges = edges_of(i);
    if (edges.Extent() == 2 && may_share_curve(TopoDS::Edge(edges.First()), TopoDS::Edge(edges.Last()))) return true;
  }
  return false;
}

}  // namespace

Outcome<Body> moved_copy(const Body& solid, const Motion& motion) {
  if (solid.empty()) return solid;
  gp_Trsf trsf;
  switch (motion.kind) {
    case Motion::Kind::Turn: {
      auto dir = unit(motion.axis.dir);
      if (!dir) return Outcome<Body>::refused(errc::kInvalidOperation);
      trsf.SetRotation(gp_Ax1(point(motion.axis.point), gp_Dir(dir->x, dir->y, dir->z)), motion.degrees * kPi / 180.0);
      break;
    }
    case Motion::Kind::Shift: trsf.SetTranslation(gp_Vec(motion.by.x, motion.by.y, motion.by.z)); break;
    case Motion::Kind::Reflect: {
      auto n = unit(motion.plane.n);
      if (!n) return Outcome<Body>::refused(errc::kInvalidOperation);
      trsf.SetMirror(gp_Ax2(point(motion.plane.origin), gp_Dir(n->x, n->y, n->z)));
      break;
    }
  }
  try {
    const TopoDS_Shape& shape = solid.shape()->shape;
    if (motion.kind != Motion::Kind::Reflect) return unnumbered_body(shape.Moved(TopLoc_Location(trsf)));
    // A mirror cannot be a location (it reverses orientation): the solid is rebuilt mirrored.
    BRepBuilderAPI_Transform mirrored(shape, trsf, true);
    if (!mirrored.IsDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
    return unnumbered_body(mirrored.Shape());
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

Outcome<Body> combine_copies(const Body& before, const std::vector<Body>& copies, CombineKind kind) {
  if (kind == CombineKind::Cut && before.empty()) return Outcome<Body>::refused(errc::kNoBaseBody);
  // The body is the operation's one argument and every copy a tool of its own, so the kernel meets the
  // copies' overlaps among themselves in the same single pass: the cost grows with the copies, not
  // with their square, as one boolean per copy on an ever larger body would.
  TopTools_ListOfShape arguments, tools;
  TopoDS_Compound all;
  BRep_Builder builder;
  builder.MakeCompound(all);
  for (const auto& c : copies) {
    if (c.empty()) continue;
    const TopoDS_Shape& s = c.shape()->shape;
    (arguments.IsEmpty() && before.empty() ? arguments : tools).Append(s);
    builder.Add(all, s);
  }
  if (arguments.IsEmpty() && tools.IsEmpty()) return before;
  if (!before.empty()) arguments.Prepend(before.shape()->shape);
  // The copies' faces in copy order: new faces are numbered in that order.
  const Body tool = unnumbered_body(all);
  if (tools.IsEmpty()) return numbered_body(arguments.First(), before, &tool, nullptr);
  try {
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> op;
    if (kind == CombineKind::Add) op = std::make_unique<BRepAlgoAPI_Fuse>();
    else op = std::make_unique<BRepAlgoAPI_Cut>();
    op->SetArguments(arguments);
    op->SetTools(tools);
    op->Build();
    if (!op->IsDone() || op->HasErrors()) return Outcome<Body>::refused(errc::kBooleanFailed);
    Handle(BRepTools_History) history = op->History();
    if (!may_merge(op->Shape())) return numbered_body(op->Shape(), before, &tool, history);
    // Faces the operation left split on one surface are merged back, as the host shows them.
    ShapeUpgrade_UnifySameDomain unify(op->Shape(), true, true, false);
    unify.Build();
    if (history.IsNull()) history = new BRepTools_History;
    history->Merge(unify.History());
    return numbered_body(unify.Shape(), before, &tool, history);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

Outcome<ChangedMaterial> changed_material(const Body& before, const Body& after) {
  if (after.empty()) return Outcome<ChangedMaterial>::refused(errc::kNoBaseBody);
  if (before.empty()) return ChangedMaterial{unnumbered_body(after.shape()->shape), Body()};
  // The solids of `a` outside `b`, as one compound; nothing when none is left (faces or edges the
  // kernel may leave where the two bodies touch are not material).
  auto outside = [](const TopoDS_Shape& a, const TopoDS_Shape& b) -> Outcome<Body> {
    BRepAlgoAPI_Cut op(a, b);
    if (!op.IsDone() || op.HasErrors()) return Outcome<Body>::refused(errc::kBooleanFailed);
    TopoDS_Compound solids;
    BRep_Builder builder;
    builder.MakeCompound(solids);
    bool any = false;
    for (TopExp_Explorer e(op.Shape(), TopAbs_SOLID); e.More(); e.Next()) {
      builder.Add(solids, e.Current());
      any = true;
    }
    return any ? unnumbered_body(solids) : Body();
  };
  try {
    auto added = outside(after.shape()->shape, before.shape()->shape);
    if (!added.ok()) return Outcome<ChangedMaterial>::refused_as(added);
    auto removed = outside(before.shape()->shape, after.shape()->shape);
    if (!removed.ok()) return Outcome<ChangedMaterial>::refused_as(removed);
    return ChangedMaterial{std::move(added.value()), std::move(removed.value())};
  } catch (const Standard_Failure&) {
    return Outcome<ChangedMaterial>::refused(errc::kBooleanFailed);
  }
}

}  // namespace hostsim::geometry
