// SPDX-License-Identifier: MIT
#include "model/origin.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "model/build_context.h"

namespace hostsim::model {

int Origin::type_code() const { return k3d::o3d_pointCS; }

// PartModel::regenerate starts at index 1, so the origin at index 0 is not rebuilt through here.
// The body passes through and the datum stays empty: the origin stands for several planes and
// axes, and a single datum could not name them.
geometry::Outcome<Built> Origin::build(const BuildContext& ctx) const { return Built{ctx.before(), {}}; }

void Origin::write_definition(nlohmann::ordered_json& out) const { out = nlohmann::ordered_json::object(); }

// The displayed letters do not follow the enumerators: XOZ is shown as ZX and YOZ as ZY.
const char* base_plane_name(geometry::BasePlaneKind kind) {
  switch (kind) {
    case geometry::BasePlaneKind::XOY: return "Плоскость XY";
    case geometry::BasePlaneKind::XOZ: return "Плоскость ZX";
    case geometry::BasePlaneKind::YOZ: return "Плоскость ZY";
  }
  return "";
}

const char* base_axis_name(geometry::BaseAxisKind kind) {
  switch (kind) {
    case geometry::BaseAxisKind::OX: return "Ось X";
    case geometry::BaseAxisKind::OY: return "Ось Y";
    case geometry::BaseAxisKind::OZ: return "Ось Z";
  }
  return "";
}

namespace {

// Every part holds one from its start: NewEntity makes none and files do not store it.
const FeatureKindRegistration registration({FeatureKind::Origin, "origin", {}, nullptr, nullptr});

}  // namespace

}  // namespace hostsim::model
