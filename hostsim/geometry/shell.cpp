// SPDX-License-Identifier: MIT
// Shells through BRepOffsetAPI_MakeThickSolid::MakeThickSolidByJoin with intersected joins. An inward
// wall of half the body's smallest extent or more leaves no room inside; the kernel answers it by
// failing or by a solid that is not valid, so the host refuses it as too thick before asking.
#include "geometry/exact_box.h"
#include "geometry/shell.h"

#include <algorithm>
#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepTools_History.hxx>
#include <Bnd_Box.hxx>
#include <TopTools_ListOfShape.hxx>

#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

constexpr double kTolerance = 1e-6;

double smallest_extent(const TopoDS_Shape& s) {
  Bnd_Box b;
  add_exact_box(s, b);
  double x0, y0, z0, x1, y1, z1;
  b.Get(x0, y0, z0, x1, y1, z1);
  return std::min({x1 - x0, y1 - y0, z1 - z0});
}

}  // namespace

Outcome<Body> shell_body(const Body& before, const std::vector<int64_t>& open_face_ids, double thickness, bool inward) {
  if (before.empty()) return Outcome<Body>::refused(errc::kNoBaseBody);
  if (!(thickness > 0.0) || !std::isfinite(thickness)) return Outcome<Body>::refused(errc::kBadNumber);
  const Body::Shape& s = *before.shape();
  TopTools_ListOfShape open;
  for (int64_t id : open_face_ids) {
    const int at = s.face_position(id);
    if (at < 0) return Outcome<Body>::refused(errc::kBadFace);
    open.Append(s.faces(at + 1));
  }
  const int too_thick = inward && 2.0 * thickness >= smallest_extent(s.shape) ? shell_errc::kTooThick : 0;
  if (too_thick) return Outcome<Body>::refused(too_thick);
  try {
    OCC_CATCH_SIGNALS
    BRepOffsetAPI_MakeThickSolid maker;
    maker.MakeThickSolidByJoin(s.shape, open, inward ? -thickness : thickness, kTolerance, BRepOffset_Skin,
                               /*Intersection=*/false, /*SelfInter=*/false, GeomAbs_Intersection,
                               /*RemoveIntEdges=*/false, kernel_progress());
    if (!maker.IsDone()) return Outcome<Body>::refused(shell_errc::kShellFailed);
    TopoDS_Shape result = maker.Shape();
    if (result.IsNull() || !BRepCheck_Analyzer(result).IsValid()) return Outcome<Body>::refused(shell_errc::kShellFailed);
    TopTools_ListOfShape args;
    args.Append(s.shape);
    Handle(BRepTools_History) history = new BRepTools_History(args, maker);
    return numbered_body(result, before, nullptr, history);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(shell_errc::kShellFailed);
  }
}

}  // namespace hostsim::geometry
