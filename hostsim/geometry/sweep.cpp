// SPDX-License-Identifier: MIT
#include "geometry/sweep.h"

#include "geometry/exact_box.h"

#include <algorithm>
#include <cmath>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>

#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

// Sweeps a region's faces along a path of helices, point paths and sketch curves into one solid
// without ids. Each piece of the path becomes a wire, and the wires are joined in the order given
// into one spine. Every loop of a face is piped along it, holes are cut from the outer loop's
// solid, and the solids of several faces are fused. The number checks must run before the wires
// are built, since the builders rely on them.
gp_Pnt pnt(Vec3 p) { return gp_Pnt(p.x, p.y, p.z); }
gp_Dir dir(Vec3 d) { return gp_Dir(d.x, d.y, d.z); }
gp_Vec vec(Vec3 d) { return gp_Vec(d.x, d.y, d.z); }

bool finite(double v) { return std::isfinite(v); }

int check_helix(const HelixPath& h) {
  if (!(h.turns > 0) || !(h.pitch > 0) || !(h.r0 > 0) || !(h.r1 > 0) || !finite(h.turns) || !finite(h.pitch) ||
      !finite(h.r0) || !finite(h.r1))
    return errc::kBadNumber;
  return 0;
}

// The helix as an edge on its cylinder or cone: a straight line in the surface's parameters, so the
// pitch is exact and the kernel's 3D curve is fitted to it.
std::optional<TopoDS_Wire> helix_wire(const HelixPath& h) {
  const double sense = h.right_hand ? 1.0 : -1.0;
  const double height = h.pitch * h.turns, sweep = 2 * M_PI * h.turns;
  gp_Ax3 ax(pnt(h.base), dir(h.axis), dir(h.start));
  Handle(Geom_Surface) surface;
  gp_Pnt2d from(0, 0);
  gp_Vec2d along;
  double length;
  // Radii this close would give a cone a half angle of practically zero, which the kernel's
  // conical surface does not accept, so they count as a cylinder.
  if (std::fabs(h.r1 - h.r0) <= 1e-9) {
    surface = new Geom_CylindricalSurface(ax, h.r0);
    along = gp_Vec2d(sense * sweep, height);
  } else {
    const double grow = h.r1 - h.r0;
    surface = new Geom_ConicalSurface(ax, std::atan2(grow, height), h.r0);
    // The cone's v runs along its slant, not its axis: radii 5 and 8 over a height of 4 give v =
    // 5, where the radius is 5 + 5 * 3/5 = 8 and the height 5 * 4/5 = 4.
    along = gp_Vec2d(sense * sweep, std::hypot(grow, height));
  }
  // gp_Dir2d scales the line's direction to length 1, so the edge has to end at the full magnitude
  // to cover all the turns.
  length = along.Magnitude();
  Handle(Geom2d_Line) line = new Geom2d_Line(from, gp_Dir2d(along));
  BRepBuilderAPI_MakeEdge edge(line, surface, 0.0, length);
  if (!edge.IsDone()) return std::nullopt;
  TopoDS_Edge e = edge.Edge();
  const int segments = std::max(30, static_cast<int>(std::ceil(h.turns * 8)));
  if (!BRepLib::BuildCurves3d(e, 1e-7, GeomAbs_C1, 14, segments)) return std::nullopt;
  return BRepBuilderAPI_MakeWire(e).Wire();
}

// Neighbouring points must lie more than 1e-6 apart, because polyline_wire takes the direction
// between them as given.
int check_points(const PointPath& p) {
  if (p.points.size() < 2) return errc::kBadNumber;
  for (const auto& q : p.points)
    if (!finite(q.x) || !finite(q.y) || !finite(q.z)) return errc::kBadNumber;
  for (size_t i = 1; i < p.points.size(); ++i)
    if (norm(p.points[i] - p.points[i - 1]) <= 1e-6) return errc::kBadNumber;
  // A closed path must not repeat its first point at the end: the wire builders close it
  // themselves, and a repeat would give the closing segment no length.
  if (p.closed && norm(p.points.front() - p.points.back()) <= 1e-6) return errc::kBadNumber;
  return 0;
}

// The polyline with each corner rounded by a tangent arc; nullopt when a radius does not fit between
// its neighbours (the two tangent points of neighbouring corners must not pass each other).
std::optional<TopoDS_Wire> polyline_wire(const PointPath& p) {
  const size_t n = p.points.size();
  std::vector<double> cut(n, 0.0);   // how far the arc at vertex i eats into its segments
  std::vector<bool> round(n, false);
  for (size_t i = 0; i < n; ++i) {
    const bool end = !p.closed && (i == 0 || i + 1 == n);
    const double r = i < p.radii.size() ? p.radii[i] : 0.0;
    if (end || !(r > 0)) continue;
    const Vec3 prev = p.points[(i + n - 1) % n], at = p.points[i], next = p.points[(i + 1) % n];
    const Vec3 a = *unit(at - prev), b = *unit(next - at);
    const double c = std::clamp(dot(a, b), -1.0, 1.0);
    const double turn = std::acos(c);
    if (turn < 1e-9) continue;                     // straight on: nothing to round
    if (turn > M_PI - 1e-9) return std::nullopt;   // the path turns back on itself
    // Distance from the corner to each tangent point: a right-angle turn with radius 2 has
    // tan(45°) = 1 and so takes 2 off both segments.
    cut[i] = r * std::tan(turn / 2);
    round[i] = true;
  }
  const size_t segments = p.closed ? n : n - 1;
  for (size_t s = 0; s < segments; ++s) {
    const size_t i = s, j = (s + 1) % n;
    // Cuts of 2 and 3 do not fit a segment of length 4; cuts of 2 and 2 do, and leave no straight
    // piece between the arcs.
    if (cut[i] + cut[j] > norm(p.points[j] - p.points[i]) + 1e-9) return std::nullopt;
  }
  BRepBuilderAPI_MakeWire wire;
  auto add = [&](const TopoDS_Edge& e) { wire.Add(e); };
  auto point_after = [&](size_t i) {  // where the path leaves vertex i
    if (!round[i]) return p.points[i];
    return p.points[i] + cut[i] * *unit(p.points[(i + 1) % n] - p.points[i]);
  };
  auto point_before = [&](size_t i) {  // where the path reaches vertex i
    if (!round[i]) return p.points[i];
    return p.points[i] - cut[i] * *unit(p.points[i] - p.points[(i + n - 1) % n]);
  };
  for (size_t s = 0; s < segments; ++s) {
    const size_t i = s, j = (s + 1) % n;
    // Vertex 0 is left out here: on a closed path its arc is drawn last, so the wire starts at
    // that arc's far end and closes there.
    if (round[i] && i > 0) {
      const Vec3 in = *unit(p.points[i] - p.points[(i + n - 1) % n]);
      // Start point, tangent at the start and end point fix the arc; its radius comes out as asked
      // because both points lie cut[i] from the corner.
      GC_MakeArcOfCircle arc(pnt(point_before(i)), vec(in), pnt(point_after(i)));
      if (!arc.IsDone()) return std::nullopt;
      add(BRepBuilderAPI_MakeEdge(arc.Value()).Edge());
    }
    const Vec3 from = point_after(i), to = point_before(j);
    // Two arcs that use up the whole segment meet directly; the kernel cannot make a straight edge
    // between coincident points.
    if (norm(to - from) > 1e-7) add(BRepBuilderAPI_MakeEdge(pnt(from), pnt(to)).Edge());
  }
  if (p.closed && round[0]) {
    // The closing corner at the first vertex comes after the last segment.
    const Vec3 in = *unit(p.points[0] - p.points[n - 1]);
    GC_MakeArcOfCircle arc(pnt(point_before(0)), vec(in), pnt(point_after(0)));
    if (!arc.IsDone()) return std::nullopt;
    add(BRepBuilderAPI_MakeEdge(arc.Value()).Edge());
  }
  if (!wire.IsDone()) return std::nullopt;
  return wire.Wire();
}

std::optional<TopoDS_Wire> spline_wire(const PointPath& p) {
  Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, static_cast<int>(p.points.size()));
  for (size_t i = 0; i < p.points.size(); ++i) pts->SetValue(static_cast<int>(i) + 1, pnt(p.points[i]));
  // A closed path is interpolated as a periodic curve, smooth through its first point, which is
  // why that point must not be given twice. Radii play no part in a spline.
  GeomAPI_Interpolate interpolate(pts, p.closed, 1e-7);
  interpolate.Perform();
  if (!interpolate.IsDone()) return std::nullopt;
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(interpolate.Curve()).Edge()).Wire();
}

// A sketch's segments, arcs and circles joined in the order drawn.
std::optional<TopoDS_Wire> sketch_wire(const SketchPath& s) {
  BRepBuilderAPI_MakeWire wire;
  const Frame& f = s.frame;
  for (const auto& c : s.curves) {
    if (auto* seg = std::get_if<Segment2>(&c)) {
      GC_MakeSegment m(pnt(f.at(seg->a.x, seg->a.y)), pnt(f.at(seg->b.x, seg->b.y)));
      if (!m.IsDone()) return std::nullopt;
      wire.Add(BRepBuilderAPI_MakeEdge(m.Value()).Edge());
    } else if (auto* a = std::get_if<Arc2>(&c)) {
      // The middle argument is a point the arc passes through, not its centre; three points in a
      // line define no circle, and the path is refused.
      GC_MakeArcOfCircle m(pnt(f.at(a->a.x, a->a.y)), pnt(f.at(a->m.x, a->m.y)), pnt(f.at(a->b.x, a->b.y)));
      if (!m.IsDone()) return std::nullopt;
      wire.Add(BRepBuilderAPI_MakeEdge(m.Value()).Edge());
    } else if (auto* ci = std::get_if<Circle2>(&c)) {
      Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(pnt(f.at(ci->c.x, ci->c.y)), dir(f.n), dir(f.u)), ci->r);
      wire.Add(BRepBuilderAPI_MakeEdge(circle).Edge());
    } else {
      return std::nullopt;
    }
    if (!wire.IsDone()) return std::nullopt;
  }
  if (s.curves.empty() || !wire.IsDone()) return std::nullopt;
  return wire.Wire();
}

// Kernel exceptions may leave this function, as Edge() and Wire() throw when their builder failed,
// so callers wrap it in a try block. nullopt means a piece that cannot be built.
std::optional<TopoDS_Wire> path_wire(const PathSpec& p) {
  if (auto* h = std::get_if<HelixPath>(&p)) return helix_wire(*h);
  if (auto* q = std::get_if<PointPath>(&p)) return q->spline ? spline_wire(*q) : polyline_wire(*q);
  return sketch_wire(std::get<SketchPath>(p));
}

// One closed loop swept along the spine into a solid.
std::optional<TopoDS_Shape> pipe(const TopoDS_Wire& spine, const TopoDS_Wire& loop, const HelixPath* helix) {
  BRepOffsetAPI_MakePipeShell shell(spine);
  if (helix) shell.SetMode(dir(helix->axis));  // the binormal stays on the helix's axis
  else shell.SetMode(Standard_False);           // corrected Frenet
  // The two false flags sweep the loop from where it stands: it is neither moved to touch the
  // spine nor turned square to it.
  shell.Add(loop, Standard_False, Standard_False);
  shell.Build(kernel_progress());
  if (!shell.IsDone() || !shell.MakeSolid()) return std::nullopt;
  return shell.Shape();
}

// The region's extent along `axis`: a section at least as tall as the pitch meets itself a turn later.
double extent_along(const TopoDS_Shape& faces, Vec3 axis) {
  // Measured as dot products with axis, so the result is a length only when axis has unit length.
  double lo = 1e300, hi = -1e300;
  for (TopExp_Explorer e(faces, TopAbs_VERTEX); e.More(); e.Next()) {
    gp_Pnt q = BRep_Tool::Pnt(TopoDS::Vertex(e.Current()));
    const double t = q.X() * axis.x + q.Y() * axis.y + q.Z() * axis.z;
    lo = std::min(lo, t), hi = std::max(hi, t);
  }
  Bnd_Box box;
  add_exact_box(faces, box);
  if (!box.IsVoid()) {
    // Curved loops (circles) have one vertex; their box bounds them along a world axis at least.
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    for (double x : {x0, x1})
      for (double y : {y0, y1})
        for (double z : {z0, z1}) {
          // Only the axis-aligned case is exact; others keep the vertex extent.
          if (std::fabs(std::fabs(axis.z) - 1) < 1e-9) lo = std::min(lo, z * axis.z), hi = std::max(hi, z * axis.z);
          if (std::fabs(std::fabs(axis.y) - 1) < 1e-9) lo = std::min(lo, y * axis.y), hi = std::max(hi, y * axis.y);
          if (std::fabs(std::fabs(axis.x) - 1) < 1e-9) lo = std::min(lo, x * axis.x), hi = std::max(hi, x * axis.x);
        }
  }
  return hi - lo;
}

}  // namespace

// A trial run for one piece: its wire is built and thrown away. Whether neighbouring pieces meet
// shows only in sweep_region, which joins them.
int check_path(const PathSpec& path) {
  int e = 0;
  if (auto* h = std::get_if<HelixPath>(&path)) e = check_helix(*h);
  else if (auto* p = std::get_if<PointPath>(&path)) e = check_points(*p);
  if (e) return e;
  const int refusal = std::holds_alternative<SketchPath>(path) ? errc::kBadContour : errc::kBadNumber;
  try {
    OCC_CATCH_SIGNALS
    return path_wire(path) ? 0 : refusal;
  } catch (const Standard_Failure&) {
    return refusal;
  }
}

Outcome<Body> sweep_region(const Region& region, const std::vector<PathSpec>& path) {
  if (path.empty()) return Outcome<Body>::refused(errc::kObjectNotFound);
  for (const auto& p : path) {
    if (auto* h = std::get_if<HelixPath>(&p); h && check_helix(*h)) return Outcome<Body>::refused(errc::kBadNumber);
    if (auto* q = std::get_if<PointPath>(&p); q && check_points(*q)) return Outcome<Body>::refused(errc::kBadNumber);
  }
  // Set only when one helix is the whole path. In a path of several pieces the loops follow the
  // corrected Frenet frame and the pitch test below is skipped.
  const HelixPath* helix = path.size() == 1 ? std::get_if<HelixPath>(&path[0]) : nullptr;
  try {
    OCC_CATCH_SIGNALS
    const TopoDS_Shape& faces = region.data()->faces;
    // With a pitch of 2, a section 2 tall is refused and one 1.9 tall goes on. Up to a single turn
    // the test does not apply.
    if (helix && helix->turns > 1 && extent_along(faces, helix->axis) >= helix->pitch - 1e-9)
      return Outcome<Body>::refused(errc::kSelfIntersection);
    BRepBuilderAPI_MakeWire joined;
    for (const auto& p : path) {
      auto w = path_wire(p);
      if (!w) return Outcome<Body>::refused(std::holds_alternative<SketchPath>(p) ? errc::kBadContour : errc::kBadNumber);
      joined.Add(*w);
      if (!joined.IsDone()) return Outcome<Body>::refused(errc::kBadContour);
    }
    const TopoDS_Wire spine = joined.Wire();
    std::optional<TopoDS_Shape> result;
    for (TopExp_Explorer e(faces, TopAbs_FACE); e.More(); e.Next()) {
      const TopoDS_Face face = TopoDS::Face(e.Current());
      const TopoDS_Wire outer = BRepTools::OuterWire(face);
      auto solid = pipe(spine, outer, helix);
      if (!solid) return Outcome<Body>::refused(errc::kBooleanFailed);
      // Holes are swept as solids of their own and cut away. IsSame ignores orientation, so the
      // outer wire is recognised whichever way the explorer returns it.
      for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
        if (w.Current().IsSame(outer)) continue;
        auto hole = pipe(spine, TopoDS::Wire(w.Current()), helix);
        if (!hole) return Outcome<Body>::refused(errc::kBooleanFailed);
        BRepAlgoAPI_Cut cut(*solid, *hole, kernel_progress());
        if (!cut.IsDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
        solid = cut.Shape();
      }
      if (!result) {
        result = solid;
      } else {
        // Faces apart in the sketch can still meet along the sweep, so their solids are fused
        // rather than gathered in a compound.
        BRepAlgoAPI_Fuse fuse(*result, *solid, kernel_progress());
        if (!fuse.IsDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
        result = fuse.Shape();
      }
    }
    // A region without faces leaves result empty and gets this refusal as well.
    if (!result || !BRepCheck_Analyzer(*result).IsValid()) return Outcome<Body>::refused(errc::kSelfIntersection);
    // A profile moved within its own plane sweeps no volume.
    if (!encloses_volume(*result)) return Outcome<Body>::refused(errc::kNotASolid);
    return unnumbered_body(*result);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

}  // namespace hostsim::geometry
