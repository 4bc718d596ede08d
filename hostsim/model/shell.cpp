// SPDX-License-Identifier: MIT
#include "model/shell.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "geometry/shell.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;

int Shell::type_code() const { return k3d::o3d_shellOperation; }

// The result replaces the whole body before; no separate solid is made and combined, as Revolution
// does.
geometry::Outcome<Built> Shell::build(const BuildContext& ctx) const {
  auto body = geometry::shell_body(ctx.before(), faces, thickness, inward);
  if (!body.ok()) return geometry::Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void Shell::write_definition(Json& out) const {
  // Pairs that each begin with a string make this a JSON object, replacing whatever out held.
  out = Json{{"thickness", thickness}, {"inward", inward}, {"faces", faces}};
}

std::unique_ptr<Shell> Shell::read(const Json& j) {
  auto f = std::make_unique<Shell>();
  // Every key is required: at() throws on a missing one, so the defaults of the fields never stand
  // in for it.
  f->thickness = j.at("thickness").get<double>();
  f->inward = j.at("inward").get<bool>();
  f->faces = j.at("faces").get<std::vector<int64_t>>();
  return f;
}

namespace {

// Only the thickness is offered as a parameter; the side of the wall and the open faces are not.
const FeatureKindRegistration registration({
    FeatureKind::Shell, "shell", {k3d::o3d_shellOperation}, make_new_of<Shell>, read_of<Shell>,
    {member_parameter<Shell, &Shell::thickness>("Толщина стенки оболочки, мм")},
});

}  // namespace

}  // namespace hostsim::model
