// SPDX-License-Identifier: MIT
#include "model/angle_plane.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;
using geometry::Outcome;

int AnglePlane::type_code() const { return k3d::o3d_planeAngle; }

// Base first, then axis; when both name the same feature its id appears twice. A base on a face is
// reported by face_refs instead.
std::vector<uint64_t> AnglePlane::feature_refs() const {
  std::vector<uint64_t> out;
  if (base && base->kind == PlaneRef::Kind::Feature) out.push_back(base->feature);
  if (axis && axis->kind == AxisRef::Kind::Feature) out.push_back(axis->feature);
  return out;
}
std::vector<int64_t> AnglePlane::face_refs() const {
  if (base && base->kind == PlaneRef::Kind::Face) return {base->face};
  return {};
}

Outcome<Built> AnglePlane::build(const BuildContext& ctx) const {
  // Must come first, since both optionals are dereferenced below.
  if (!base || !axis) return Outcome<Built>::refused(errc::kObjectNotFound);
  // NaN and infinity stop here, before they can reach the rotation.
  if (!std::isfinite(angle)) return Outcome<Built>::refused(errc::kBadNumber);
  auto frame = ctx.plane(*base);
  // Passes on the refusal from resolving the reference, so the caller sees that cause.
  if (!frame.ok()) return Outcome<Built>::refused_as(frame);
  auto line = ctx.axis(*axis);
  if (!line.ok()) return Outcome<Built>::refused_as(line);
  auto turned = geometry::turned_frame(frame.value(), line.value(), angle);
  if (!turned) return Outcome<Built>::refused(errc::kInvalidOperation);
  Datum d;
  d.plane = *turned;
  // The plane adds no material: the body from before it goes on as it was, and the result is the
  // datum alone.
  return Built{ctx.before(), d};
}

// An unset reference leaves its key out, which read accepts, so an incomplete plane survives a
// round trip. The angle is written unconditionally because read throws without it.
void AnglePlane::write_definition(Json& out) const {
  out = Json::object();
  if (base) out["base"] = to_json(*base);
  if (axis) out["axis"] = to_json(*axis);
  out["angle"] = angle;
}

std::unique_ptr<AnglePlane> AnglePlane::read(const Json& j) {
  auto f = std::make_unique<AnglePlane>();
  if (j.contains("base")) f->base = plane_ref_from_json(j.at("base"));
  if (j.contains("axis")) f->axis = axis_ref_from_json(j.at("axis"));
  f->angle = j.at("angle").get<double>();
  return f;
}

namespace {

// Constructed during static initialisation, with no call from elsewhere in this file.
const FeatureKindRegistration registration({
    FeatureKind::AnglePlane, "angle_plane", {k3d::o3d_planeAngle}, make_new_of<AnglePlane>, read_of<AnglePlane>,
    {member_parameter<AnglePlane, &AnglePlane::angle>("Угол наклона плоскости, градусы")},
});

}  // namespace

}  // namespace hostsim::model
