// SPDX-License-Identifier: MIT
#include "model/offset_plane.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;

int OffsetPlane::type_code() const { return k3d::o3d_planeOffset; }

// PartModel::dependents compares these ids with the feature being removed, so a base built from a
// feature keeps that feature from being deleted.
std::vector<uint64_t> OffsetPlane::feature_refs() const {
  if (base && base->kind == PlaneRef::Kind::Feature) return {base->feature};
  return {};
}
// A face base is reported by face number, not by feature id; PartModel::dependents finds the
// feature behind it through face_creator.
std::vector<int64_t> OffsetPlane::face_refs() const {
  if (base && base->kind == PlaneRef::Kind::Face) return {base->face};
  return {};
}

geometry::Outcome<Built> OffsetPlane::build(const BuildContext& ctx) const {
  if (!base) return geometry::Outcome<Built>::refused(errc::kObjectNotFound);
  if (!std::isfinite(offset)) return geometry::Outcome<Built>::refused(errc::kBadNumber);
  auto frame = ctx.plane(*base);
  if (!frame.ok()) return geometry::Outcome<Built>::refused_as(frame);
  Datum d;
  // The sign carries the side: offset 5 with direction false moves the frame by -5, and so does
  // offset -5 with direction true. A negative offset is therefore accepted.
  d.plane = geometry::offset_frame(frame.value(), direction ? offset : -offset);
  // The body goes on unchanged; only the datum is new.
  return Built{ctx.before(), d};
}

void OffsetPlane::write_definition(Json& out) const {
  out = Json::object();
  if (base) out["base"] = to_json(*base);
  out["offset"] = offset;
  out["direction"] = direction;
}

// Only the base may be missing, mirroring write_definition, which leaves its key out when unset;
// at() throws when offset or direction is absent.
std::unique_ptr<OffsetPlane> OffsetPlane::read(const Json& j) {
  auto f = std::make_unique<OffsetPlane>();
  if (j.contains("base")) f->base = plane_ref_from_json(j.at("base"));
  f->offset = j.at("offset").get<double>();
  f->direction = j.at("direction").get<bool>();
  return f;
}

namespace {

const FeatureKindRegistration registration({
    FeatureKind::OffsetPlane, "offset_plane", {k3d::o3d_planeOffset}, make_new_of<OffsetPlane>, read_of<OffsetPlane>,
    {member_parameter<OffsetPlane, &OffsetPlane::offset>("Расстояние смещения плоскости, мм")},
});

}  // namespace

}  // namespace hostsim::model
