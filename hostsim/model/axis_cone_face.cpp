// SPDX-License-Identifier: MIT
#include "model/axis_cone_face.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;
using geometry::Outcome;

// Turns one cylindrical or conical face of the body built so far into an axis datum and passes
// that body on unchanged. The face is held by id and looked up afresh on each build, so a change
// earlier in the history can turn a good axis into a refused one.
int AxisConeFace::type_code() const { return k3d::o3d_axisConeFace; }

std::vector<int64_t> AxisConeFace::face_refs() const {
  if (face) return {*face};
  return {};
}

Outcome<Built> AxisConeFace::build(const BuildContext& ctx) const {
  if (!face) return Outcome<Built>::refused(errc::kObjectNotFound);
  auto f = ctx.face(*face);
  // The kind is tested besides the axis, so a face of another kind that carries an axis is refused
  // too.
  if (!f || !f->axis ||
      (f->kind != geometry::SurfaceKind::Cylindrical && f->kind != geometry::SurfaceKind::Conical))
    return Outcome<Built>::refused(errc::kBadFace);
  Datum d;
  d.axis = *f->axis;
  return Built{ctx.before(), d};
}

void AxisConeFace::write_definition(Json& out) const {
  out = Json::object();
  if (face) out["face"] = *face;
}

std::unique_ptr<AxisConeFace> AxisConeFace::read(const Json& j) {
  auto f = std::make_unique<AxisConeFace>();
  // write_definition() leaves the key out when no face is set, so its absence reads back as an
  // unset face.
  if (j.contains("face")) f->face = j.at("face").get<int64_t>();
  return f;
}

namespace {

const FeatureKindRegistration registration(
    {FeatureKind::AxisConeFace, "axis_cone_face", {k3d::o3d_axisConeFace}, make_new_of<AxisConeFace>,
     read_of<AxisConeFace>});

}  // namespace

}  // namespace hostsim::model
