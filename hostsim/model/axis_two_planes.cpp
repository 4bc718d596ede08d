// SPDX-License-Identifier: MIT
#include "model/axis_two_planes.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;
using geometry::Outcome;

// Makes an axis datum from the line where two referenced planes meet and leaves the body as it
// was. The build context resolves both references, so only planes from before this feature can
// serve. The two slots keep their order through building, saving and reading.
int AxisTwoPlanes::type_code() const { return k3d::o3d_axis2Planes; }

std::vector<uint64_t> AxisTwoPlanes::feature_refs() const {
  std::vector<uint64_t> out;
  // Base planes go into neither list, as they depend on nothing in the history: a base plane with
  // feature 7 gives {7} here and an empty face_refs().
  for (const auto& p : planes)
    if (p && p->kind == PlaneRef::Kind::Feature) out.push_back(p->feature);
  return out;
}
std::vector<int64_t> AxisTwoPlanes::face_refs() const {
  std::vector<int64_t> out;
  for (const auto& p : planes)
    if (p && p->kind == PlaneRef::Kind::Face) out.push_back(p->face);
  return out;
}

Outcome<Built> AxisTwoPlanes::build(const BuildContext& ctx) const {
  if (!planes[0] || !planes[1]) return Outcome<Built>::refused(errc::kObjectNotFound);
  auto a = ctx.plane(*planes[0]);
  if (!a.ok()) return Outcome<Built>::refused_as(a);
  auto b = ctx.plane(*planes[1]);
  if (!b.ok()) return Outcome<Built>::refused_as(b);
  auto line = geometry::plane_intersection(a.value(), b.value());
  if (!line) return Outcome<Built>::refused(errc::kInvalidOperation);
  Datum d;
  d.axis = *line;
  return Built{ctx.before(), d};
}

void AxisTwoPlanes::write_definition(Json& out) const {
  out = Json::object();
  Json list = Json::array();
  // An unset plane is written as null to hold its slot; if it were skipped, a lone second plane
  // would read back as the first.
  for (const auto& p : planes) list.push_back(p ? to_json(*p) : Json());
  out["planes"] = std::move(list);
}

std::unique_ptr<AxisTwoPlanes> AxisTwoPlanes::read(const Json& j) {
  auto f = std::make_unique<AxisTwoPlanes>();
  const Json& list = j.at("planes");
  // A shorter list leaves the remaining planes unset, and entries past the second are ignored.
  for (size_t i = 0; i < 2 && i < list.size(); ++i)
    if (!list[i].is_null()) f->planes[i] = plane_ref_from_json(list[i]);
  return f;
}

namespace {

const FeatureKindRegistration registration(
    {FeatureKind::AxisTwoPlanes, "axis_two_planes", {k3d::o3d_axis2Planes}, make_new_of<AxisTwoPlanes>,
     read_of<AxisTwoPlanes>});

}  // namespace

}  // namespace hostsim::model
