// SPDX-License-Identifier: MIT
#include "geometry/draft.h"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepTools_History.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "core/error_codes.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {

// Every requested face is checked and registered on one builder before a single build, so one
// unusable id refuses the whole call and `before` is left as it was.
Outcome<Body> draft_faces(const Body& before, const std::vector<int64_t>& faces, const Frame& neutral,
                          Vec3 narrowing_along, double angle_deg) {
  if (faces.empty()) return Outcome<Body>::refused(errc::kObjectNotFound);
  if (before.empty()) return Outcome<Body>::refused(errc::kNoBaseBody);
  // Negated comparisons also refuse NaN, for which `angle_deg <= 0` and `angle_deg >= 90` would
  // both be false.
  if (!(angle_deg > 0) || !(angle_deg < 90)) return Outcome<Body>::refused(errc::kBadNumber);
  const Body::Shape& s = *before.shape();
  // The directions are built inside the try because gp_Dir throws on a zero-length vector, which
  // then ends as a refusal.
  try {
    OCC_CATCH_SIGNALS
    const gp_Dir pull(narrowing_along.x, narrowing_along.y, narrowing_along.z);
    const gp_Pln plane(gp_Pnt(neutral.origin.x, neutral.origin.y, neutral.origin.z), gp_Dir(neutral.n.x, neutral.n.y, neutral.n.z));
    BRepOffsetAPI_DraftAngle draft(s.shape);
    for (int64_t id : faces) {
      // Positions count from 0 with a negative one for an unknown id, while the kernel's map
      // counts from 1: position 0 is `s.faces(1)`.
      const int at = s.face_position(id);
      if (at < 0) return Outcome<Body>::refused(errc::kBadFace);
      const TopoDS_Face face = TopoDS::Face(s.faces(at + 1));
      if (BRepAdaptor_Surface(face).GetType() != GeomAbs_Plane) return Outcome<Body>::refused(errc::kBadFace);
      // A positive angle about the pull direction narrows the section along it.
      draft.Add(face, pull, angle_deg * M_PI / 180.0, plane);
      // Checked after each Add, so a face the kernel rejects stops the loop before Build.
      if (!draft.AddDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
    }
    draft.Build(kernel_progress());
    if (!draft.IsDone()) return Outcome<Body>::refused(errc::kBooleanFailed);
    const TopoDS_Shape result = draft.Shape();
    if (result.IsNull() || !BRepCheck_Analyzer(result).IsValid()) return Outcome<Body>::refused(errc::kBooleanFailed);
    TopTools_ListOfShape args;
    args.Append(s.shape);
    // Reads from the finished builder what became of the old body's subshapes, which numbered_body
    // takes along with `before`; it must therefore follow Build.
    Handle(BRepTools_History) history = new BRepTools_History(args, draft);
    return numbered_body(result, before, nullptr, history);
  } catch (const Standard_Failure&) {
    return Outcome<Body>::refused(errc::kBooleanFailed);
  }
}

}  // namespace hostsim::geometry
