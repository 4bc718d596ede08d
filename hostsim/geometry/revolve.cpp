// SPDX-License-Identifier: MIT
#include "geometry/revolve.h"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {

// Turns a region's faces about an axis drawn in its sketch plane and hands back a solid without
// ids. The axis is first lifted into the world, then the contour is sampled to see that it keeps
// to one side, and only then does the kernel sweep. Kernel exceptions come back as kBooleanFailed.
Outcome<Body> revolve(const Region& region, const Frame& frame, const Segment2& axis, double forward, double backward) {
  Vec3 a = frame.at(axis.a.x, axis.a.y), b = frame.at(axis.b.x, axis.b.y);
  auto dir = unit(b - a);
  if (!dir || norm(b - a) <= kContourTolerance) return Outcome<Body>::refused(errc::kDegenerateAxis);
  if (forward < 0 || backward < 0 || !std::isfinite(forward) || !std::isfinite(backward) || !(forward + backward > 0))
    return Outcome<Body>::refused(errc::kBadNumber);
  const TopoDS_Shape& faces = region.data()->faces;
  try {
    OCC_CATCH_SIGNALS
    // The side of the axis every point of the contour lies on, sampled along each edge; touching the
    // axis is allowed, crossing it is not.
    Vec3 side = cross(*dir, frame.n);
    // Signed distances from the axis, both starting at 0: a contour between 2 and 5 gives lo 0 and
    // hi 5, so only one lying on both sides moves both.
    double lo = 0.0, hi = 0.0;
    for (TopExp_Explorer e(faces, TopAbs_EDGE); e.More(); e.Next()) {
      BRepAdaptor_Curve c(TopoDS::Edge(e.Current()));
      constexpr int kSamples = 32;
      for (int i = 0; i <= kSamples; ++i) {
        double t = c.FirstParameter() + (c.LastParameter() - c.FirstParameter()) * i / kSamples;
        gp_Pnt p = c.Value(t);
        double s = dot(Vec3{p.X(), p.Y(), p.Z()} - a, side);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
    }
    if (lo < -kContourTolerance && hi > kContourTolerance) return Outcome<Body>::refused(errc::kContourCrossesAxis);

    gp_Ax1 ax(gp_Pnt(a.x, a.y, a.z), gp_Dir(dir->x, dir->y, dir->z));
    double total = forward + backward;
    TopoDS_Shape start = faces;
    // The kernel sweeps one way only, so the faces are first turned back: forward 90 with backward
    // 30 starts at -30 and sweeps 120. A full turn gives the same solid from any start.
    if (total < 360.0 && backward > 0) {
      gp_Trsf t;
      t.SetRotation(ax, -backward * M_PI / 180.0);
      start = BRepBuilderAPI_Transform(faces, t, true).Shape();
    }
    BRepPrimAPI_MakeRevol revol(start, ax, std::min(total, 360.0) * M_PI / 180.0, true);
    if (!revol.IsDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
    return unnumbered_body(revol.Shape());
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

}  // namespace hostsim::geometry
