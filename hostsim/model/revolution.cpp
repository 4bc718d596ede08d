// SPDX-License-Identifier: MIT
#include "model/revolution.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/profile.h"
#include "geometry/revolve.h"
#include "model/build_context.h"
#include "model/sketch.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

int Revolution::type_code() const {
  switch (op_) {
    case OperationKind::Base: return k3d::o3d_baseRotated;
    case OperationKind::Boss: return k3d::o3d_bossRotated;
    case OperationKind::Cut: return k3d::o3d_cutRotated;
  }
  // Reached only if op_ holds a value outside the three enumerators.
  return 0;
}

const char* Revolution::title() const { return op_ == OperationKind::Cut ? "Вырезать вращением" : "Элемент вращения"; }

std::vector<uint64_t> Revolution::feature_refs() const {
  if (sketch) return {*sketch};
  return {};
}

// The solid comes from tool() and is then combined with the body before this feature. Nothing is
// given for the datum, whereas Sketch::build passes the body on and fills in a plane.
Outcome<Built> Revolution::build(const BuildContext& ctx) const {
  auto made = tool(ctx);
  if (!made.ok()) return Outcome<Built>::refused_as(made);
  auto body = apply_operation(op_, ctx.before(), made.value());
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

// The checks run from sketch to axis to direction to contour, and the first failure is the one
// reported: a sketch with two axial lines and a bad contour is refused with kTooManyAxes.
Outcome<geometry::Body> Revolution::tool(const BuildContext& ctx) const {
  using Result = Outcome<geometry::Body>;
  // An unset sketch is a legal state, since read() accepts a definition without one; it is refused
  // only here, when the solid is needed.
  if (!sketch) return Result::refused(errc::kSketchDefinition);
  auto placed = sketch_in_place(ctx, *sketch);
  if (!placed.ok()) return Result::refused_as(placed);
  auto axes = placed.value().sketch->axis_lines();
  if (axes.empty()) return Result::refused(errc::kNoAxis);
  if (axes.size() > 1) return Result::refused(errc::kTooManyAxes);
  // Both turns start at zero, so a side the direction does not name stays still. With angles {90,
  // 30}, forward and backward become 90 and 0 for dtNormal, 0 and 30 for dtReverse, 90 and 30 for
  // dtBoth, 60 and 60 for dtMiddlePlane.
  double forward = 0.0, backward = 0.0;
  switch (direction) {
    case k3d::dtNormal: forward = angles[0]; break;
    case k3d::dtReverse: backward = angles[1]; break;
    case k3d::dtBoth: forward = angles[0], backward = angles[1]; break;
    case k3d::dtMiddlePlane: forward = backward = (angles[0] + angles[1]) / 2; break;
    // The direction is a plain int that read() takes without checking its range, so unknown values
    // have to be caught here.
    default: return Result::refused(errc::kInvalidOperation);
  }
  const geometry::Frame& frame = placed.value().frame;
  auto region = geometry::build_region(frame, placed.value().sketch->contour_curves());
  if (!region.ok()) return Result::refused_as(region);
  // The axis is still in sketch coordinates, so it has to go with the same frame the region was
  // built in.
  return geometry::revolve(region.value(), frame, axes.front(), forward, backward);
}

void Revolution::write_definition(Json& out) const {
  out = Json::object();
  out["operation"] = operation_tag(op_);
  // An unset sketch is written as a missing key, which read() tests for; the other keys are
  // required there.
  if (sketch) out["sketch"] = *sketch;
  out["direction"] = direction;
  out["angles"] = Json::array({angles[0], angles[1]});
  out["toroid"] = toroid;
}

std::unique_ptr<Revolution> Revolution::read(const Json& j) {
  const OperationKind op = operation_of_tag(j.at("operation").get<std::string>());
  // The operation has to be known first, because the constructor sets op_ and there is no setter.
  auto f = std::make_unique<Revolution>(op);
  if (j.contains("sketch")) f->sketch = j.at("sketch").get<uint64_t>();
  f->direction = j.at("direction").get<int>();
  f->angles = {j.at("angles").at(0).get<double>(), j.at("angles").at(1).get<double>()};
  f->toroid = j.at("toroid").get<bool>();
  return f;
}

namespace {

// The casts are unchecked: pass only features of kind Revolution, as the registration below does.
const Revolution& rev(const Feature& f) { return static_cast<const Revolution&>(f); }
Revolution& rev(Feature& f) { return static_cast<Revolution&>(f); }

// Both sides turn in a symmetric revolution, which takes half their sum each way.
bool side_used(const Revolution& r, int side) {
  // With dtReverse side 0 is unused and side 1 used; with dtBoth both are used.
  if (r.direction == k3d::dtMiddlePlane) return true;
  return side == 0 ? r.direction != k3d::dtReverse : r.direction == k3d::dtReverse || r.direction == k3d::dtBoth;
}

// Each angle is offered with side_used as its condition. Setting one angle leaves the other and
// the direction untouched, so the value of an unused side is kept until the direction uses it
// again.
const FeatureKindRegistration registration({
    FeatureKind::Revolution, "revolution", {k3d::o3d_baseRotated, k3d::o3d_bossRotated, k3d::o3d_cutRotated},
    make_new_operation<Revolution>, read_of<Revolution>,
    {{"Угол вращения в прямом направлении, градусы", [](const Feature& f) { return rev(f).angles[0]; },
      [](Feature& f, double v) { rev(f).angles[0] = v; }, [](const Feature& f) { return side_used(rev(f), 0); }},
     {"Угол вращения в обратном направлении, градусы", [](const Feature& f) { return rev(f).angles[1]; },
      [](Feature& f, double v) { rev(f).angles[1] = v; }, [](const Feature& f) { return side_used(rev(f), 1); }}},
});

}  // namespace

}  // namespace hostsim::model
