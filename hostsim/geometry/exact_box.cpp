// SPDX-License-Identifier: MIT
#include "geometry/exact_box.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax3.hxx>

namespace hostsim::geometry {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;

struct Range {
  double lo, hi;
};

}  // namespace

std::optional<std::pair<std::pair<double, double>, std::pair<double, double>>> parameter_rectangle(const TopoDS_Face& face) {
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const double tol = 1e-9 * std::max({1.0, std::fabs(u0), std::fabs(u1), std::fabs(v0), std::fabs(v1)});
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    double f, l;
    Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(edge, face, f, l);
    if (c.IsNull()) return std::nullopt;
    Geom2dAdaptor_Curve a(c, f, l);
    if (a.GetType() != GeomAbs_Line) return std::nullopt;
    const gp_Pnt2d p = a.Value(f), q = a.Value(l);
    const bool const_u = std::fabs(p.X() - q.X()) <= tol, const_v = std::fabs(p.Y() - q.Y()) <= tol;
    const bool on_u_side = const_u && (std::fabs(p.X() - u0) <= tol || std::fabs(p.X() - u1) <= tol);
    const bool on_v_side = const_v && (std::fabs(p.Y() - v0) <= tol || std::fabs(p.Y() - v1) <= tol);
    if (!on_u_side && !on_v_side) return std::nullopt;
  }
  return std::make_pair(std::make_pair(u0, u1), std::make_pair(v0, v1));
}

namespace {

// Whether the angle t, or one of its turns by 2π, lies in [lo, hi].
bool angle_in(double t, const Range& r) {
  double k = std::ceil((r.lo - t) / kTwoPi);
  return t + k * kTwoPi <= r.hi;
}

// The extremes of a cos(t) + b sin(t) over t in r.
Range cos_sin_extremes(double a, double b, const Range& r) {
  const double ends[2] = {a * std::cos(r.lo) + b * std::sin(r.lo), a * std::cos(r.hi) + b * std::sin(r.hi)};
  Range out{std::min(ends[0], ends[1]), std::max(ends[0], ends[1])};
  const double rho = std::hypot(a, b);
  if (rho == 0.0) return out;
  const double phi = std::atan2(b, a);
  if (angle_in(phi, r)) out.hi = rho;
  if (angle_in(phi + M_PI, r)) out.lo = -rho;
  return out;
}

// A surface of revolution about the frame's Z whose point at (u, v) is
//   centre + radial(v) (cos u X + sin u Y) + axial(v) Z,
// with radial(v) >= 0 over the face: for each coordinate direction d its extremes are those of
//   d·centre + radial(v) g(u) + axial(v) (d·Z),   g(u) = (d·X) cos u + (d·Y) sin u,
// and since radial(v) >= 0, the best u is the same for every v: g's extreme over the u range.
// `along_v(G, c)` answers the extremes over v of radial(v) G + axial(v) c.
template <typename AlongV>
void add_revolution(const gp_Ax3& frame, const Range& u, AlongV along_v, Bnd_Box& box) {
  const gp_Dir X = frame.XDirection(), Y = frame.YDirection(), Z = frame.Direction();
  const gp_Pnt C = frame.Location();
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const double dx = X.Coord(k + 1), dy = Y.Coord(k + 1), dz = Z.Coord(k + 1);
    const Range g = cos_sin_extremes(dx, dy, u);
    lo[k] = C.Coord(k + 1) + along_v(g.lo, dz).lo;
    hi[k] = C.Coord(k + 1) + along_v(g.hi, dz).hi;
  }
  box.Update(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

}  // namespace

bool add_closed_form_box(const TopoDS_Face& face, Bnd_Box& box) {
  BRepAdaptor_Surface s(face, true);  // with the face's location
  const GeomAbs_SurfaceType type = s.GetType();
  if (type != GeomAbs_Cylinder && type != GeomAbs_Cone && type != GeomAbs_Sphere && type != GeomAbs_Torus)
    return false;
  auto rect = parameter_rectangle(face);
  if (!rect) return false;
  const Range u{rect->first.first, rect->first.second}, v{rect->second.first, rect->second.second};
  switch (type) {
    case GeomAbs_Cylinder: {
      const double r = s.Cylinder().Radius();
      add_revolution(s.Cylinder().Position(), u, [&](double G, double c) {
        const double a = r * G + c * v.lo, b = r * G + c * v.hi;
        return Range{std::min(a, b), std::max(a, b)};
      }, box);
      return true;
    }
    case GeomAbs_Cone: {
      // radial(v) = R + v sin α, axial(v) = v cos α: linear in v, so the ends of v decide.
      const gp_Cone cone = s.Cone();
      const double R = cone.RefRadius(), sa = std::sin(cone.SemiAngle()), ca = std::cos(cone.SemiAngle());
      if (R + v.lo * sa < 0 || R + v.hi * sa < 0) return false;  // past the apex
      add_revolution(cone.Position(), u, [&](double G, double c) {
        const double a = (R + v.lo * sa) * G + v.lo * ca * c, b = (R + v.hi * sa) * G + v.hi * ca * c;
        return Range{std::min(a, b), std::max(a, b)};
      }, box);
      return true;
    }
    case GeomAbs_Sphere:
    case GeomAbs_Torus: {
      // radial(v) = R + r cos v, axial(v) = r sin v (a sphere: R = 0, v a latitude in [-π/2, π/2]).
      double R = 0.0, r = 0.0;
      gp_Ax3 frame;
      if (type == GeomAbs_Sphere) {
        r = s.Sphere().Radius(), frame = s.Sphere().Position();
        if (v.lo < -M_PI / 2 - 1e-12 || v.hi > M_PI / 2 + 1e-12) return false;
      } else {
        R = s.Torus().MajorRadius(), r = s.Torus().MinorRadius(), frame = s.Torus().Position();
        if (!(R > r)) return false;  // a self-crossing torus: radial(v) may turn negative
      }
      add_revolution(frame, u, [&](double G, double c) {
        const Range t = cos_sin_extremes(r * G, r * c, v);
        return Range{R * G + t.lo, R * G + t.hi};
      }, box);
      return true;
    }
    default:
      return false;
  }
}

void add_exact_box(const TopoDS_Shape& shape, Bnd_Box& box) {
  bool any_face = false;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    any_face = true;
    const TopoDS_Face& face = TopoDS::Face(e.Current());
    if (!add_closed_form_box(face, box)) BRepBndLib::AddOptimal(face, box, false, false);
  }
  if (!any_face) BRepBndLib::AddOptimal(shape, box, false, false);
}

}  // namespace hostsim::geometry
