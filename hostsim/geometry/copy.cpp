// SPDX-License-Identifier: MIT
#include "geometry/copy.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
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

// Boxes closer than this count as touching: copies that share a face must be fused one by one, or
// the kernel would see one argument that interferes with itself.
constexpr double kApart = 1e-4;

bool boxes_apart(const Bnd_Box& a, const Bnd_Box& b) {
  if (a.IsVoid() || b.IsVoid()) return true;
  double ax0, ay0, az0, ax1, ay1, az1, bx0, by0, bz0, bx1, by1, bz1;
  a.Get(ax0, ay0, az0, ax1, ay1, az1);
  b.Get(bx0, by0, bz0, bx1, by1, bz1);
  return ax1 + kApart < bx0 || bx1 + kApart < ax0 || ay1 + kApart < by0 || by1 + kApart < ay0 ||
         az1 + kApart < bz0 || bz1 + kApart < az0;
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
  std::vector<const Body*> solids;
  for (const auto& c : copies)
    if (!c.empty()) solids.push_back(&c);
  if (solids.empty()) return before;

  std::vector<Bnd_Box> boxes(solids.size());
  for (size_t i = 0; i < solids.size(); ++i) BRepBndLib::Add(solids[i]->shape()->shape, boxes[i], false);
  bool apart = true;
  for (size_t i = 0; i < solids.size() && apart; ++i)
    for (size_t j = i + 1; j < solids.size() && apart; ++j) apart = boxes_apart(boxes[i], boxes[j]);

  auto step = [&](const Body& body, const Body& tool) -> Outcome<Body> {
    auto r = combine(body, tool, kind);
    if (!r.ok() && kind == CombineKind::Cut && r.error() == errc::kCutMissesBody) return body;
    return r;
  };
  if (apart && solids.size() > 1) {
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const Body* s : solids) builder.Add(all, s->shape()->shape);
    return step(before, unnumbered_body(all));
  }
  Body body = before;
  for (const Body* s : solids) {
    auto r = step(body, *s);
    if (!r.ok()) return r;
    body = std::move(r.value());
  }
  return body;
}

}  // namespace hostsim::geometry
