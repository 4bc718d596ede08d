// SPDX-License-Identifier: MIT
#include "geometry/copy.h"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <Bnd_Box.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_TShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>

#include "core/error_codes.h"
#include "geometry/known_edges_filler.h"
#include "geometry/occ_guard.h"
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

namespace {

// Copies closer than this count as touching.
constexpr double kApart = 1e-4;

struct Placed {
  const Body* body;
  Bnd_Box box;
};

// Relative placements closer than this (matrix entries, and mm per mm of offset) count as one.
constexpr double kSamePlacement = 1e-9;

// The exact distances already weighed, by what decides them: the two solids' own shapes and where the
// second lies seen from the first. A pattern's copies are one solid under other placements, and every
// pair of neighbours lies the same way to each other, so one distance answers for all of them (a rigid
// motion keeps distances); without this the kernel's distance, the dearest step of the layering, would
// be computed again for each pair of neighbours.
class ApartMemo {
 public:
  // Whether `a` and `b` stay apart, when a pair placed as they are to each other was weighed already.
  std::optional<bool> find(const TopoDS_Shape& a, const TopoDS_Shape& b) const {
    const Key k = key(a, b);
    if (!k.rigid) return std::nullopt;
    for (const auto& [seen, apart] : weighed_)
      if (same(seen, k)) return apart;
    return std::nullopt;
  }
  void add(const TopoDS_Shape& a, const TopoDS_Shape& b, bool apart) {
    Key k = key(a, b);
    if (k.rigid) weighed_.emplace_back(std::move(k), apart);
  }

 private:
  struct Key {
    const TopoDS_TShape* a;
    TopAbs_Orientation a_orientation;
    const TopoDS_TShape* b;
    TopAbs_Orientation b_orientation;
    gp_Trsf relative;  // b's placement seen from a's
    bool rigid;        // no scaling, so the distance is the same wherever the pair lies
  };

  static Key key(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    const gp_Trsf ta = a.Location().Transformation(), tb = b.Location().Transformation();
    const bool rigid = std::fabs(std::fabs(ta.ScaleFactor()) - 1.0) < kSamePlacement &&
                       std::fabs(std::fabs(tb.ScaleFactor()) - 1.0) < kSamePlacement;
    return {a.TShape().get(), a.Orientation(), b.TShape().get(), b.Orientation(), ta.Inverted().Multiplied(tb), rigid};
  }

  static bool same(const Key& x, const Key& y) {
    if (x.a != y.a || x.b != y.b || x.a_orientation != y.a_orientation || x.b_orientation != y.b_orientation)
      return false;
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 4; ++c) {
        const double u = x.relative.Value(r, c), v = y.relative.Value(r, c);
        if (std::fabs(u - v) > kSamePlacement * (1.0 + std::fabs(u))) return false;
      }
    return true;
  }

  std::vector<std::pair<Key, bool>> weighed_;
};

bool inside(const Bnd_Box& a, const Bnd_Box& b) {
  double ax0, ay0, az0, ax1, ay1, az1, bx0, by0, bz0, bx1, by1, bz1;
  a.Get(ax0, ay0, az0, ax1, ay1, az1);
  b.Get(bx0, by0, bz0, bx1, by1, bz1);
  return ax0 >= bx0 && ay0 >= by0 && az0 >= bz0 && ax1 <= bx1 && ay1 <= by1 && az1 <= bz1;
}

// Whether two copies stay apart: their boxes do, or their boundaries do and neither box holds the
// other (copies of a round feature turned about an axis often have touching boxes and are apart).
// The exact distance is weighed once for each way two copies may lie to each other (`memo`).
bool apart(const Placed& a, const Placed& b, ApartMemo& memo) {
  if (a.box.IsOut(b.box)) return true;
  if (inside(a.box, b.box) || inside(b.box, a.box)) return false;
  const TopoDS_Shape& sa = a.body->shape()->shape;
  const TopoDS_Shape& sb = b.body->shape()->shape;
  if (auto known = memo.find(sa, sb)) return *known;
  BRepExtrema_DistShapeShape distance(sa, sb);
  const bool out = distance.IsDone() && distance.Value() > kApart;
  memo.add(sa, sb, out);
  return out;
}

// The copies in layers of copies apart from each other, each copy in the first layer it fits, so the
// layers keep the copies' order. A pattern's copies overlap only their neighbours, so there are few
// layers however many copies.
std::vector<std::vector<const Body*>> apart_layers(const std::vector<Body>& copies) {
  std::vector<std::vector<Placed>> layers;
  ApartMemo memo;
  for (const auto& c : copies) {
    if (c.empty()) continue;
    Placed p{&c, Bnd_Box()};
    BRepBndLib::Add(c.shape()->shape, p.box, false);
    p.box.Enlarge(kApart / 2);
    size_t k = 0;
    for (; k < layers.size(); ++k) {
      bool fits = true;
      for (const auto& q : layers[k])
        if (!(fits = apart(p, q, memo))) break;
      if (fits) break;
    }
    if (k == layers.size()) layers.emplace_back();
    layers[k].push_back(p);
  }
  std::vector<std::vector<const Body*>> out(layers.size());
  for (size_t k = 0; k < layers.size(); ++k)
    for (const auto& p : layers[k]) out[k].push_back(p.body);
  return out;
}

// `before` with the copies of one layer added or cut out in one boolean operation: the body is its one
// argument and the copies together its one tool. The copies of a layer are apart, so the kernel need
// not intersect them with each other, and it does not within one argument: as tools of their own,
// copies closer than their boxes (512 holes 0.98 mm apart) were a third more face pairs to intersect.
Outcome<Body> combine_layer(const Body& before, const std::vector<const Body*>& layer, CombineKind kind) {
  TopTools_ListOfShape arguments, tools;
  TopoDS_Compound all, copies;
  BRep_Builder builder;
  builder.MakeCompound(all);
  builder.MakeCompound(copies);
  for (const Body* c : layer) {
    const TopoDS_Shape& s = c->shape()->shape;
    if (arguments.IsEmpty() && before.empty())
      arguments.Append(s);
    else
      builder.Add(copies, s);
    builder.Add(all, s);
  }
  if (!before.empty()) arguments.Prepend(before.shape()->shape);
  // The copies' faces in copy order: new faces are numbered in that order.
  const Body tool = unnumbered_body(all);
  if (copies.NbChildren() == 0) return numbered_body(arguments.First(), before, &tool, nullptr);
  tools.Append(copies);
  try {
    // A layer of hundreds of copies is most of a pattern's time. The copies of a hole or a boss sketched
    // on a face of the body each stand on that face, and the filler leaves out the pairs of faces that
    // could only give back the edges the copies already have there (512 holes 1.4 -> 0.95 s, 64 holes
    // 150 -> 105 ms). The kernel intersects, splits and classifies on its own worker threads (as the
    // mesher already does). Every copy is a solid the host made facing outward, so the check for inverted
    // arguments would only classify a point per copy again. Boxes are not tested oriented: with the copies
    // as one tool that only weighs the body's faces against the copies', which their plain boxes sort as
    // well. Both steps stop with the operation's budget.
    // The threads spend much of the face/face step waiting on one lock: the kernel checks each section
    // curve against its surfaces point by point, and every point enters an error handler that the kernel
    // registers in one process-wide list under a mutex. That step alone on one thread would make every
    // pattern faster still (512 copies 0.95 -> 0.7 s, 64 copies 105 -> 70 ms), small ones more than large
    // ones: what grows faster than the copies is the kernel's own work on the body's holed faces (placing
    // each hole in the face it lies in, classifying each copy's pieces against the body), so the full
    // thread count stays and keeps the cost of more copies in proportion.
    KnownEdgesFiller intersection;
    TopTools_ListOfShape everything = arguments;
    everything.Append(copies);
    intersection.SetArguments(everything);
    intersection.SetRunParallel(true);
    intersection.Perform(kernel_progress());
    if (intersection.HasErrors()) return Outcome<Body>::refused(errc::kBooleanFailed);
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> op;
    if (kind == CombineKind::Add) op = std::make_unique<BRepAlgoAPI_Fuse>(intersection);
    else op = std::make_unique<BRepAlgoAPI_Cut>(intersection);
    op->SetArguments(arguments);
    op->SetTools(tools);
    op->SetRunParallel(true);
    op->SetCheckInverted(false);
    op->Build(kernel_progress());
    if (!op->IsDone() || op->HasErrors()) return Outcome<Body>::refused(errc::kBooleanFailed);
    Handle(BRepTools_History) history = op->History();
    if (!may_merge(op->Shape())) return numbered_body(op->Shape(), before, &tool, history);
    return merged_numbered_body(op->Shape(), before, &tool, history);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

}  // namespace

Outcome<Body> combine_copies(const Body& before, const std::vector<Body>& copies, CombineKind kind) {
  if (kind == CombineKind::Cut && before.empty()) return Outcome<Body>::refused(errc::kNoBaseBody);
  // One boolean per layer of copies apart from each other, not one per copy on an ever larger body
  // (the square of the copies), nor one for all when they overlap (the kernel then splits every copy
  // by its neighbours within the one operation, which costs far more than a few passes).
  Body body = before;
  for (const auto& layer : apart_layers(copies)) {
    auto next = combine_layer(body, layer, kind);
    if (!next.ok()) return next;
    body = std::move(next.value());
  }
  return body;
}

Outcome<ChangedMaterial> changed_material(const Body& before, const Body& after) {
  if (after.empty()) return Outcome<ChangedMaterial>::refused(errc::kNoBaseBody);
  if (before.empty()) return ChangedMaterial{unnumbered_body(after.shape()->shape), Body()};
  // The solids of `a` outside `b`, as one compound; nothing when none is left (faces or edges the
  // kernel may leave where the two bodies touch are not material).
  auto outside = [](const TopoDS_Shape& a, const TopoDS_Shape& b) -> Outcome<Body> {
    BRepAlgoAPI_Cut op(a, b, kernel_progress());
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
