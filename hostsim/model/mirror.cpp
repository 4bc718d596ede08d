// SPDX-License-Identifier: MIT
#include "model/mirror.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/copy.h"
#include "model/build_context.h"
#include "model/pattern_copy.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

namespace {

// Two mirror features share these helpers: one reflects the whole body, the other only the solids
// of chosen operations. Both turn their optional plane into a reflection through the build
// context, make the mirrored copies and combine them with the body before. The helpers also report
// the plane as a feature or face reference and carry it to and from JSON, so both kinds treat a
// plane that is not set alike.
std::vector<uint64_t> plane_feature(const std::optional<PlaneRef>& plane) {
  if (plane && plane->kind == PlaneRef::Kind::Feature) return {plane->feature};
  return {};
}
std::vector<int64_t> plane_face(const std::optional<PlaneRef>& plane) {
  if (plane && plane->kind == PlaneRef::Kind::Face) return {plane->face};
  return {};
}

// A plane not yet chosen is refused with kObjectNotFound; one that cannot be resolved passes on
// the context's own refusal.
Outcome<geometry::Motion> reflection(const BuildContext& ctx, const std::optional<PlaneRef>& plane) {
  if (!plane) return Outcome<geometry::Motion>::refused(errc::kObjectNotFound);
  auto frame = ctx.plane(*plane);
  if (!frame.ok()) return Outcome<geometry::Motion>::refused_as(frame);
  return geometry::Motion::reflect(frame.value());
}

// A plane that is not set is written as null, and plane_of reads both null and an absent key back
// as not set, so an unfinished definition survives saving.
Json plane_json(const std::optional<PlaneRef>& p) { return p ? to_json(*p) : Json(); }
std::optional<PlaneRef> plane_of(const Json& j) {
  if (!j.contains("plane") || j.at("plane").is_null()) return std::nullopt;
  return plane_ref_from_json(j.at("plane"));
}

}  // namespace

int MirrorBody::type_code() const { return k3d::o3d_mirrorAllOperation; }
std::vector<uint64_t> MirrorBody::feature_refs() const { return plane_feature(plane); }
std::vector<int64_t> MirrorBody::face_refs() const { return plane_face(plane); }

// The plane is resolved before the body is looked at, so with neither a plane nor a body the
// refusal is kObjectNotFound, not kNoBaseBody.
Outcome<Built> MirrorBody::build(const BuildContext& ctx) const {
  auto m = reflection(ctx, plane);
  if (!m.ok()) return Outcome<Built>::refused_as(m);
  const geometry::Body& before = ctx.before();
  if (before.empty()) return Outcome<Built>::refused(errc::kNoBaseBody);
  // The image is a new solid: its faces get new ids, the body's own keep theirs.
  auto image = geometry::moved_copy(before, m.value());
  if (!image.ok()) return Outcome<Built>::refused_as(image);
  // The body itself is the base and the image the single copy added to it, so the result holds
  // both halves rather than the reflection alone.
  auto body = geometry::combine_copies(before, {image.value()}, geometry::CombineKind::Add);
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void MirrorBody::write_definition(Json& out) const {
  out = Json::object();
  out["plane"] = plane_json(plane);
}

std::unique_ptr<MirrorBody> MirrorBody::read(const Json& j) {
  auto f = std::make_unique<MirrorBody>();
  f->plane = plane_of(j);
  return f;
}

int MirrorFeatures::type_code() const { return k3d::o3d_mirrorOperation; }

// Lists the mirrored operations first, then the feature that made the plane, if one did. Each must
// outlive this feature, because build looks them up again on every regeneration.
std::vector<uint64_t> MirrorFeatures::feature_refs() const {
  std::vector<uint64_t> out = operations;
  for (uint64_t id : plane_feature(plane)) out.push_back(id);
  return out;
}
std::vector<int64_t> MirrorFeatures::face_refs() const { return plane_face(plane); }

// Collects the solids of the listed operations and applies them to the body with the reflection as
// the only motion. The body before is not copied as a whole, unlike in MirrorBody, and the plane's
// refusal comes before those of the operations.
Outcome<Built> MirrorFeatures::build(const BuildContext& ctx) const {
  auto m = reflection(ctx, plane);
  if (!m.ok()) return Outcome<Built>::refused_as(m);
  auto solids = copied_solids(ctx, operations);
  if (!solids.ok()) return Outcome<Built>::refused_as(solids);
  auto body = apply_copies(ctx.before(), solids.value(), {m.value()});
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void MirrorFeatures::write_definition(Json& out) const {
  out = Json::object();
  out["plane"] = plane_json(plane);
  out["operations"] = ids_to_json(operations);
}

std::unique_ptr<MirrorFeatures> MirrorFeatures::read(const Json& j) {
  auto f = std::make_unique<MirrorFeatures>();
  f->plane = plane_of(j);
  // Required, unlike the plane: a definition without this key throws, and make_feature reports it
  // as std::invalid_argument.
  f->operations = ids_from_json(j.at("operations"));
  return f;
}

namespace {

// Each class registers as a kind of its own with one type code, so new_feature and the tag in a
// file lead straight to the right class.
const FeatureKindRegistration kMirrorBodyKind({FeatureKind::MirrorBody, "mirror_body", {k3d::o3d_mirrorAllOperation},
                                               make_new_of<MirrorBody>, read_of<MirrorBody>});
const FeatureKindRegistration kMirrorFeaturesKind({FeatureKind::MirrorFeatures, "mirror_features",
                                                   {k3d::o3d_mirrorOperation}, make_new_of<MirrorFeatures>,
                                                   read_of<MirrorFeatures>});

}  // namespace

}  // namespace hostsim::model
