// SPDX-License-Identifier: MIT
#include "model/incline.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/draft.h"
#include "model/build_context.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

// Tilts the chosen faces of the body about a neutral plane. Building first resolves the plane
// reference through the context, then hands its frame, the pull direction and the angle to the
// geometry code, and passes a refusal from either step on unchanged. The references reported here
// keep the features and faces it depends on from being deleted.
int Incline::type_code() const { return k3d::o3d_incline; }

std::vector<uint64_t> Incline::feature_refs() const {
  if (plane && plane->kind == PlaneRef::Kind::Feature) return {plane->feature};
  return {};
}
// Both the drafted faces and a neutral plane that is itself a face count as references; a plane
// made by a feature is reported by feature_refs instead.
std::vector<int64_t> Incline::face_refs() const {
  std::vector<int64_t> out = faces;
  if (plane && plane->kind == PlaneRef::Kind::Face) out.push_back(plane->face);
  return out;
}

Outcome<Built> Incline::build(const BuildContext& ctx) const {
  if (!plane || faces.empty()) return Outcome<Built>::refused(errc::kObjectNotFound);
  auto frame = ctx.plane(*plane);
  if (!frame.ok()) return Outcome<Built>::refused_as(frame);
  const geometry::Frame& f = frame.value();
  // Clearing the flag reverses the pull direction but leaves the neutral plane where it is: a
  // normal of (0, 0, 1) is passed as (0, 0, -1).
  auto body = geometry::draft_faces(ctx.before(), faces, f, direction ? f.n : -f.n, angle);
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void Incline::write_definition(Json& out) const {
  out = Json::object();
  if (plane) out["plane"] = to_json(*plane);
  out["angle"] = angle;
  out["direction"] = direction;
  out["faces"] = faces;
}

std::unique_ptr<Incline> Incline::read(const Json& j) {
  auto f = std::make_unique<Incline>();
  // The plane is written only when set, so a definition without one reads back without one, and
  // build then refuses it.
  if (j.contains("plane")) f->plane = plane_ref_from_json(j.at("plane"));
  f->angle = j.at("angle").get<double>();
  f->direction = j.at("direction").get<bool>();
  f->faces = j.at("faces").get<std::vector<int64_t>>();
  return f;
}

namespace {

const FeatureKindRegistration registration({
    FeatureKind::Incline, "incline", {k3d::o3d_incline}, make_new_of<Incline>, read_of<Incline>,
    {{"Угол уклона, градусы", [](const Feature& f) { return static_cast<const Incline&>(f).angle; },
      [](Feature& f, double v) { static_cast<Incline&>(f).angle = v; }}},
});

}  // namespace

}  // namespace hostsim::model
