// SPDX-License-Identifier: MIT
#include "model/fillet.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "geometry/fillet.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;

// Rounds the listed edges of the body before it with one radius. The definition goes straight to
// geometry::fillet_edges, whose refusal or body becomes the result, and the registration at the
// end lets new_feature and make_feature find the kind.
int Fillet::type_code() const { return k3d::o3d_fillet; }

geometry::Outcome<Built> Fillet::build(const BuildContext& ctx) const {
  auto body = geometry::fillet_edges(ctx.before(), edges, radius);
  if (!body.ok()) return geometry::Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void Fillet::write_definition(Json& out) const {
  out = Json{{"radius", radius}, {"tangent", tangent}, {"edges", edges}};
}

std::unique_ptr<Fillet> Fillet::read(const Json& j) {
  auto f = std::make_unique<Fillet>();
  f->radius = j.at("radius").get<double>();
  // Optional, and true when the key is absent. The radius and the edges are required: without them
  // nlohmann throws, and make_feature turns that into std::invalid_argument.
  f->tangent = j.value("tangent", true);
  f->edges = j.at("edges").get<std::vector<int64_t>>();
  return f;
}

namespace {

const FeatureKindRegistration registration({
    FeatureKind::Fillet, "fillet", {k3d::o3d_fillet}, make_new_of<Fillet>, read_of<Fillet>,
    {member_parameter<Fillet, &Fillet::radius>("Радиус скругления, мм")},
});

}  // namespace

}  // namespace hostsim::model
