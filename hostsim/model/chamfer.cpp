// SPDX-License-Identifier: MIT
#include "model/chamfer.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "geometry/fillet.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;

// Bevels the listed edges of the body before and hands on the new body, with an empty datum
// because a chamfer stands for no plane or axis. One member, leg2_or_angle, serves both forms, and
// two_legs decides how it is read in building, in lengths() and in the parameters offered for
// editing.
int Chamfer::type_code() const { return k3d::o3d_chamfer; }

// An angle is not a length, so it is left out: legs 5 and 3 give {5, 3}, but leg 5 with 45 degrees
// gives {5}.
std::vector<double> Chamfer::lengths() const {
  if (two_legs) return {leg1, leg2_or_angle};
  return {leg1};
}

geometry::Outcome<Built> Chamfer::build(const BuildContext& ctx) const {
  auto body = geometry::chamfer_edges(ctx.before(), edges, {two_legs, leg1, leg2_or_angle});
  if (!body.ok()) return geometry::Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void Chamfer::write_definition(Json& out) const {
  out = Json{{"two_legs", two_legs}, {"leg1", leg1}, {"leg2_or_angle", leg2_or_angle}, {"tangent", tangent},
             {"edges", edges}};
}

std::unique_ptr<Chamfer> Chamfer::read(const Json& j) {
  auto f = std::make_unique<Chamfer>();
  f->two_legs = j.at("two_legs").get<bool>();
  f->leg1 = j.at("leg1").get<double>();
  f->leg2_or_angle = j.at("leg2_or_angle").get<double>();
  // A definition without this key reads as true, the member's own default; the other keys are
  // required, and at() throws when one is absent.
  f->tangent = j.value("tangent", true);
  f->edges = j.at("edges").get<std::vector<int64_t>>();
  return f;
}

namespace {

bool two_legs(const Feature& f) { return static_cast<const Chamfer&>(f).two_legs; }
// The exact opposite of two_legs(), so just one of the two leg2_or_angle entries below applies to
// a given chamfer.
bool leg_and_angle(const Feature& f) { return !two_legs(f); }

// The second leg, or the angle: whichever the chamfer's form reads is offered.
const FeatureKindRegistration registration({
    FeatureKind::Chamfer, "chamfer", {k3d::o3d_chamfer}, make_new_of<Chamfer>, read_of<Chamfer>,
    {member_parameter<Chamfer, &Chamfer::leg1>("Длина первого катета фаски, мм"),
     member_parameter<Chamfer, &Chamfer::leg2_or_angle>("Длина второго катета фаски, мм", two_legs),
     member_parameter<Chamfer, &Chamfer::leg2_or_angle>("Угол фаски, градусы", leg_and_angle)},
});

}  // namespace

}  // namespace hostsim::model
