// SPDX-License-Identifier: MIT
#include "geometry/profile.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <BRep_Builder.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeSegment.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

gp_Pnt to_pnt(Vec3 p) { return gp_Pnt(p.x, p.y, p.z); }
gp_Dir to_dir(Vec3 d) { return gp_Dir(d.x, d.y, d.z); }
double dist(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

gp_Pln plane_of(const Frame& f) { return gp_Pln(gp_Ax3(to_pnt(f.origin), to_dir(f.n), to_dir(f.u))); }

// A curve of a contour that has two ends (not closed by itself), as indices of its end points.
struct OpenCurve {
  Curve2 curve;
  int start = -1, end = -1;  // cluster of each end
};

Point2 first_point(const Curve2& c) {
  if (auto* s = std::get_if<Segment2>(&c)) return s->a;
  if (auto* a = std::get_if<Arc2>(&c)) return a->a;
  if (auto* s = std::get_if<Spline2>(&c)) return s->points.front();
  if (auto* n = std::get_if<Nurbs2>(&c)) return n->poles.front();
  return {};
}
Point2 last_point(const Curve2& c) {
  if (auto* s = std::get_if<Segment2>(&c)) return s->b;
  if (auto* a = std::get_if<Arc2>(&c)) return a->b;
  if (auto* s = std::get_if<Spline2>(&c)) return s->points.back();
  if (auto* n = std::get_if<Nurbs2>(&c)) return n->poles.back();
  return {};
}
// Moves the curve's ends exactly onto `a` and `b` (points within the contour tolerance of them).
void set_ends(Curve2& c, Point2 a, Point2 b) {
  if (auto* s = std::get_if<Segment2>(&c)) {
    s->a = a;
    s->b = b;
  } else if (auto* r = std::get_if<Arc2>(&c)) {
    r->a = a;
    r->b = b;
  } else if (auto* s = std::get_if<Spline2>(&c)) {
    s->points.front() = a;
    s->points.back() = b;
  } else if (auto* n = std::get_if<Nurbs2>(&c)) {
    n->poles.front() = a;
    n->poles.back() = b;
  }
}

bool closes_itself(const Curve2& c) {
  if (std::holds_alternative<Circle2>(c) || std::holds_alternative<Ellipse2>(c)) return true;
  if (auto* a = std::get_if<Arc2>(&c)) return dist(a->a, a->b) <= kContourTolerance;
  if (auto* s = std::get_if<Spline2>(&c)) return s->closed;
  if (auto* n = std::get_if<Nurbs2>(&c)) return n->closed;
  return false;
}

// A spline through the points, with the tangents the handles set.
Handle(Geom_Curve) spline_curve(const Frame& f, const Spline2& s) {
  size_t n = s.points.size();
  if (s.closed && n > 2 && dist(s.points.front(), s.points.back()) <= kContourTolerance) --n;  // repeated start
  auto pts = new TColgp_HArray1OfPnt(1, static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) pts->SetValue(static_cast<int>(i + 1), to_pnt(f.at(s.points[i].x, s.points[i].y)));
  GeomAPI_Interpolate interp(pts, s.closed, 1e-9);
  bool any_tangent = false;
  TColgp_Array1OfVec tangents(1, static_cast<int>(n));
  Handle(TColStd_HArray1OfBoolean) flags = new TColStd_HArray1OfBoolean(1, static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) {
    bool has = i < s.handles.size() && dist(s.handles[i], s.points[i]) > kContourTolerance;
    flags->SetValue(static_cast<int>(i + 1), has);
    Vec3 t = has ? 3.0 * (f.at(s.handles[i].x, s.handles[i].y) - f.at(s.points[i].x, s.points[i].y)) : Vec3{1, 0, 0};
    tangents.SetValue(static_cast<int>(i + 1), gp_Vec(t.x, t.y, t.z));
    any_tangent = any_tangent || has;
  }
  if (any_tangent) interp.Load(tangents, flags);
  interp.Perform();
  if (!interp.IsDone()) return nullptr;
  return Handle(Geom_Curve)(interp.Curve());
}

Handle(Geom_Curve) nurbs_curve(const Frame& f, const Nurbs2& c) {
  int n = static_cast<int>(c.poles.size());
  int p = std::clamp(c.degree, 1, std::max(1, n - 1));
  if (n < 2) return nullptr;
  TColgp_Array1OfPnt poles(1, n);
  TColStd_Array1OfReal weights(1, n);
  for (int i = 0; i < n; ++i) {
    poles.SetValue(i + 1, to_pnt(f.at(c.poles[i].x, c.poles[i].y)));
    double w = i < static_cast<int>(c.weights.size()) && c.weights[i] > 0 ? c.weights[i] : 1.0;
    weights.SetValue(i + 1, w);
  }
  if (c.closed) {
    // Periodic: as many knots as poles + 1, all of multiplicity 1.
    TColStd_Array1OfReal knots(1, n + 1);
    TColStd_Array1OfInteger mults(1, n + 1);
    for (int i = 0; i <= n; ++i) {
      knots.SetValue(i + 1, i);
      mults.SetValue(i + 1, 1);
    }
    return new Geom_BSplineCurve(poles, weights, knots, mults, p, true);
  }
  // Clamped: the curve starts and ends on its first and last pole.
  int inner = n - p - 1;
  TColStd_Array1OfReal knots(1, inner + 2);
  TColStd_Array1OfInteger mults(1, inner + 2);
  for (int i = 0; i < inner + 2; ++i) {
    knots.SetValue(i + 1, i);
    mults.SetValue(i + 1, (i == 0 || i == inner + 1) ? p + 1 : 1);
  }
  return new Geom_BSplineCurve(poles, weights, knots, mults, p, false);
}

// The 3D curve of a sketch curve, or null when it cannot be built (a degenerate arc, an ellipse with
// a zero axis ...).
Handle(Geom_Curve) curve3d(const Frame& f, const Curve2& c) {
  try {
    OCC_CATCH_SIGNALS
    if (auto* s = std::get_if<Segment2>(&c)) {
      GC_MakeSegment m(to_pnt(f.at(s->a.x, s->a.y)), to_pnt(f.at(s->b.x, s->b.y)));
      return m.IsDone() ? Handle(Geom_Curve)(m.Value()) : nullptr;
    }
    if (auto* a = std::get_if<Arc2>(&c)) {
      if (dist(a->a, a->b) <= kContourTolerance) {
        Point2 centre{(a->a.x + a->m.x) / 2, (a->a.y + a->m.y) / 2};
        double r = dist(a->a, a->m) / 2;
        if (!(r > kContourTolerance)) return nullptr;
        auto dir = unit(f.at(a->a.x, a->a.y) - f.at(centre.x, centre.y));
        // The direction of travel is the one that passes m halfway: both ways do, so counter-clockwise.
        return new Geom_Circle(gp_Ax2(to_pnt(f.at(centre.x, centre.y)), to_dir(f.n), to_dir(*dir)), r);
      }
      GC_MakeArcOfCircle m(to_pnt(f.at(a->a.x, a->a.y)), to_pnt(f.at(a->m.x, a->m.y)), to_pnt(f.at(a->b.x, a->b.y)));
      return m.IsDone() ? Handle(Geom_Curve)(m.Value()) : nullptr;
    }
    if (auto* ci = std::get_if<Circle2>(&c)) {
      if (!(ci->r > kContourTolerance)) return nullptr;
      return new Geom_Circle(gp_Ax2(to_pnt(f.at(ci->c.x, ci->c.y)), to_dir(f.n), to_dir(f.u)), ci->r);
    }
    if (auto* e = std::get_if<Ellipse2>(&c)) {
      double a = e->a, b = e->b, ang = e->angle_deg * M_PI / 180.0;
      if (!(a > kContourTolerance) || !(b > kContourTolerance)) return nullptr;
      if (a < b) {  // the kernel wants the major axis first
        std::swap(a, b);
        ang += M_PI / 2;
      }
      Vec3 major = std::cos(ang) * f.u + std::sin(ang) * f.v;
      if (std::fabs(a - b) <= 1e-12) return new Geom_Circle(gp_Ax2(to_pnt(f.at(e->c.x, e->c.y)), to_dir(f.n), to_dir(major)), a);
      return new Geom_Ellipse(gp_Ax2(to_pnt(f.at(e->c.x, e->c.y)), to_dir(f.n), to_dir(major)), a, b);
    }
    if (auto* s = std::get_if<Spline2>(&c)) return s->points.size() >= 2 ? spline_curve(f, *s) : nullptr;
    if (auto* n = std::get_if<Nurbs2>(&c)) return nurbs_curve(f, *n);
  } catch (const Standard_Failure&) {
  }
  return nullptr;
}

double face_area(const TopoDS_Shape& s) {
  GProp_GProps g;
  BRepGProp::SurfaceProperties(s, g);
  return g.Mass();
}

// A face bounded by `wire` alone, its wire oriented so the face is the finite side.
std::optional<TopoDS_Face> face_inside(const gp_Pln& plane, const TopoDS_Wire& wire) {
  BRepBuilderAPI_MakeFace mf(plane, wire, true);
  if (!mf.IsDone()) return std::nullopt;
  return mf.Face();
}

Bnd_Box box_of(const TopoDS_Shape& s) {
  Bnd_Box b;
  BRepBndLib::Add(s, b);
  return b;
}

// Faces from closed loops: checks each loop and every pair, then nests them (see profile.h).
Outcome<TopoDS_Shape> faces_from_loops(const gp_Pln& plane, const std::vector<TopoDS_Wire>& loops) {
  struct Loop {
    TopoDS_Wire wire;
    TopoDS_Face face;
    double area;
    Bnd_Box box;
    int parent = -1, depth = 0;
  };
  std::vector<Loop> all;
  for (const auto& w : loops) {
    auto f = face_inside(plane, w);
    if (!f) return Outcome<TopoDS_Shape>::refused(errc::kBadContour);
    BRepCheck_Analyzer check(*f);
    double area = face_area(*f);
    if (!check.IsValid() || !(area > kContourTolerance * kContourTolerance))
      return Outcome<TopoDS_Shape>::refused(errc::kSelfIntersection);
    TopoDS_Wire oriented = BRepTools::OuterWire(*f);
    all.push_back({oriented, *f, area, box_of(*f)});
  }
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (all[i].box.IsOut(all[j].box)) continue;
      BRepExtrema_DistShapeShape d(all[i].wire, all[j].wire);
      if (!d.IsDone() || d.Value() <= kContourTolerance) return Outcome<TopoDS_Shape>::refused(errc::kContoursIntersect);
    }
  // Nesting: a loop lies inside another when a point of it does (the loops do not cross); its parent
  // is the smallest loop it lies in. Only a loop whose box holds the point is asked: equal circles have
  // areas a rounding apart, and a sheet of holes asked each hole of every other was the square of them.
  for (size_t i = 0; i < all.size(); ++i) {
    TopoDS_Vertex v = TopExp::FirstVertex(TopoDS::Edge(TopExp_Explorer(all[i].wire, TopAbs_EDGE).Current()));
    gp_Pnt p = BRep_Tool::Pnt(v);
    for (size_t j = 0; j < all.size(); ++j) {
      if (i == j || all[j].area <= all[i].area || all[j].box.IsOut(p)) continue;
      BRepClass_FaceClassifier cls(all[j].face, p, kContourTolerance / 10);
      if (cls.State() != TopAbs_IN) continue;
      ++all[i].depth;
      if (all[i].parent < 0 || all[j].area < all[static_cast<size_t>(all[i].parent)].area) all[i].parent = static_cast<int>(j);
    }
  }
  TopoDS_Compound out;
  BRep_Builder builder;
  builder.MakeCompound(out);
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].depth % 2 != 0) continue;
    std::vector<const Loop*> holes;
    for (const auto& l : all)
      if (l.parent == static_cast<int>(i) && l.depth % 2 == 1) holes.push_back(&l);
    if (holes.empty()) {
      builder.Add(out, all[i].face);
      continue;
    }
    BRepBuilderAPI_MakeFace mf(all[i].face);
    for (const Loop* h : holes) mf.Add(TopoDS::Wire(h->wire.Reversed()));
    if (!mf.IsDone()) return Outcome<TopoDS_Shape>::refused(errc::kBadContour);
    builder.Add(out, mf.Face());
  }
  return TopoDS_Shape(out);
}

// The curve run the other way.
Curve2 reversed(Curve2 c) {
  if (auto* s = std::get_if<Segment2>(&c)) {
    std::swap(s->a, s->b);
  } else if (auto* a = std::get_if<Arc2>(&c)) {
    std::swap(a->a, a->b);
  } else if (auto* s = std::get_if<Spline2>(&c)) {
    // An outgoing handle h at p becomes the handle 2p - h of the curve run backwards.
    for (size_t i = 0; i < s->handles.size() && i < s->points.size(); ++i)
      s->handles[i] = {2 * s->points[i].x - s->handles[i].x, 2 * s->points[i].y - s->handles[i].y};
    std::reverse(s->points.begin(), s->points.end());
    if (s->handles.size() == s->points.size()) std::reverse(s->handles.begin(), s->handles.end());
  } else if (auto* n = std::get_if<Nurbs2>(&c)) {
    std::reverse(n->poles.begin(), n->poles.end());
    std::reverse(n->weights.begin(), n->weights.end());
  }
  return c;
}

// A loop of open curves, each run in the loop's sense, and the joint each one starts at.
struct Loop2 {
  std::vector<Curve2> curves;
  std::vector<int> joints;  // joints[i] is where curves[i] starts; it ends at joints[i + 1] (cyclically)
};

// Joins the open curves into loops (see profile.h): their ends are clustered into joints, moved
// exactly onto their joint's first point, and followed from curve to curve.
Outcome<std::vector<Loop2>> join_open_curves(std::vector<Curve2> open, std::vector<Point2>& joints) {
  using Result = Outcome<std::vector<Loop2>>;
  auto joint_of = [&](Point2 p) {
    for (size_t i = 0; i < joints.size(); ++i)
      if (dist(joints[i], p) <= kContourTolerance) return static_cast<int>(i);
    joints.push_back(p);
    return static_cast<int>(joints.size() - 1);
  };
  std::vector<OpenCurve> curves;
  for (auto& c : open) {
    OpenCurve oc{std::move(c)};
    oc.start = joint_of(first_point(oc.curve));
    oc.end = joint_of(last_point(oc.curve));
    set_ends(oc.curve, joints[static_cast<size_t>(oc.start)], joints[static_cast<size_t>(oc.end)]);
    curves.push_back(std::move(oc));
  }
  std::vector<std::vector<size_t>> at(joints.size());  // curves meeting at each joint
  for (size_t i = 0; i < curves.size(); ++i) {
    at[static_cast<size_t>(curves[i].start)].push_back(i);
    at[static_cast<size_t>(curves[i].end)].push_back(i);
  }
  for (const auto& meeting : at) {
    if (meeting.size() == 1) return Result::refused(errc::kOpenContour);
    if (meeting.size() > 2) return Result::refused(errc::kStarPoint);
  }
  std::vector<Loop2> loops;
  std::vector<bool> used(curves.size(), false);
  for (size_t first = 0; first < curves.size(); ++first) {
    if (used[first]) continue;
    Loop2 loop;
    size_t cur = first;
    int from = curves[first].start;
    while (!used[cur]) {
      used[cur] = true;
      bool forward = curves[cur].start == from;
      loop.curves.push_back(forward ? curves[cur].curve : reversed(curves[cur].curve));
      loop.joints.push_back(from);
      int to = forward ? curves[cur].end : curves[cur].start;
      const auto& there = at[static_cast<size_t>(to)];
      cur = there[0] == cur ? there[1] : there[0];
      from = to;
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

bool degenerate_segment(const Curve2& c) {
  auto* s = std::get_if<Segment2>(&c);
  return s && dist(s->a, s->b) <= kContourTolerance;
}

}  // namespace

double Region::area() const { return face_area(data_->faces); }

Outcome<Region> build_region(const Frame& frame, const std::vector<Curve2>& curves) {
  std::vector<Curve2> closed, open;
  for (const auto& c : curves) {
    if (degenerate_segment(c)) continue;  // a point drawn as a segment joins nothing
    (closes_itself(c) ? closed : open).push_back(c);
  }
  if (closed.empty() && open.empty()) return Outcome<Region>::refused(errc::kEmptySketch);
  std::vector<Point2> joints;
  auto joined = join_open_curves(std::move(open), joints);
  if (!joined.ok()) return Outcome<Region>::refused_as(joined);
  gp_Pln plane = plane_of(frame);
  std::vector<TopoDS_Wire> wires;
  try {
    OCC_CATCH_SIGNALS
    for (const auto& c : closed) {
      Handle(Geom_Curve) g = curve3d(frame, c);
      if (g.IsNull()) return Outcome<Region>::refused(errc::kBadContour);
      BRepBuilderAPI_MakeEdge me(g);
      if (!me.IsDone()) return Outcome<Region>::refused(errc::kBadContour);
      wires.push_back(BRepBuilderAPI_MakeWire(me.Edge()).Wire());
    }
    // One vertex per joint, shared by the two curves that meet there.
    std::vector<TopoDS_Vertex> vertices;
    for (Point2 p : joints) vertices.push_back(BRepBuilderAPI_MakeVertex(to_pnt(frame.at(p.x, p.y))).Vertex());
    for (const auto& loop : joined.value()) {
      BRepBuilderAPI_MakeWire mw;
      for (size_t i = 0; i < loop.curves.size(); ++i) {
        Handle(Geom_Curve) g = curve3d(frame, loop.curves[i]);
        if (g.IsNull()) return Outcome<Region>::refused(errc::kBadContour);
        const TopoDS_Vertex& v1 = vertices[static_cast<size_t>(loop.joints[i])];
        const TopoDS_Vertex& v2 = vertices[static_cast<size_t>(loop.joints[(i + 1) % loop.joints.size()])];
        BRepBuilderAPI_MakeEdge me(g, v1, v2);
        if (!me.IsDone()) return Outcome<Region>::refused(errc::kBadContour);
        mw.Add(me.Edge());
        if (!mw.IsDone()) return Outcome<Region>::refused(errc::kBadContour);
      }
      wires.push_back(mw.Wire());
    }
    auto faces = faces_from_loops(plane, wires);
    if (!faces.ok()) return Outcome<Region>::refused_as(faces);
    auto data = std::make_shared<Region::Data>();
    data->faces = faces.value();
    return Region(std::move(data));
  } catch (const Standard_Failure&) {
    return Outcome<Region>::refused(errc::kBadContour);
  }
}

namespace {

// The region `face` grows to when its boundary moves out by `d` (in for a negative `d`); nullopt when
// nothing is left.
std::optional<std::vector<TopoDS_Wire>> offset_wires(const TopoDS_Face& face, double d) {
  BRepOffsetAPI_MakeOffset mo(face, GeomAbs_Intersection);
  mo.Perform(d);
  if (!mo.IsDone()) return std::nullopt;
  std::vector<TopoDS_Wire> out;
  for (TopExp_Explorer e(mo.Shape(), TopAbs_WIRE); e.More(); e.Next()) out.push_back(TopoDS::Wire(e.Current()));
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

Outcome<Region> thin_band(const Region& region, const Frame& frame, double outward, double inward) {
  if (outward < 0 || inward < 0 || !(outward + inward > 0)) return Outcome<Region>::refused(errc::kBadThickness);
  gp_Pln plane = plane_of(frame);
  TopoDS_Compound out;
  BRep_Builder builder;
  builder.MakeCompound(out);
  try {
    OCC_CATCH_SIGNALS
    for (TopExp_Explorer e(region.data()->faces, TopAbs_FACE); e.More(); e.Next()) {
      TopoDS_Face face = TopoDS::Face(e.Current());
      TopoDS_Shape outer = face, inner = face;
      if (outward > 0) {
        auto w = offset_wires(face, outward);
        auto f = w ? faces_from_loops(plane, *w) : Outcome<TopoDS_Shape>::refused(errc::kBadThickness);
        if (!f.ok()) return Outcome<Region>::refused(errc::kBadThickness);
        outer = f.value();
      }
      if (inward > 0) {
        auto w = offset_wires(face, -inward);
        auto f = w ? faces_from_loops(plane, *w) : Outcome<TopoDS_Shape>::refused(errc::kBadThickness);
        if (!f.ok() || !(face_area(f.value()) > 0)) return Outcome<Region>::refused(errc::kBadThickness);
        inner = f.value();
      }
      BRepAlgoAPI_Cut band(outer, inner, kernel_progress());
      if (!band.IsDone() || band.HasErrors()) return Outcome<Region>::refused(errc::kBadThickness);
      for (TopExp_Explorer b(band.Shape(), TopAbs_FACE); b.More(); b.Next()) builder.Add(out, b.Current());
    }
  } catch (const Standard_Failure&) {
    return Outcome<Region>::refused(errc::kBadThickness);
  }
  if (!(face_area(out) > 0)) return Outcome<Region>::refused(errc::kBadThickness);
  auto data = std::make_shared<Region::Data>();
  data->faces = out;
  return Region(std::move(data));
}

}  // namespace hostsim::geometry
