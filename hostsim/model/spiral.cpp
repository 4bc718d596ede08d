// SPDX-License-Identifier: MIT
#include "model/spiral.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/sweep.h"
#include "model/build_context.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

// The most turns the host builds in one spiral: beyond that one regeneration would hold the host.
constexpr double kMaxTurns = 1000.0;

// A path has no body of its own: the curve is worked out here just to find out whether it can be
// built, and the body from before is passed on unchanged. A refusal from path() keeps its own
// code; a path that comes through must still satisfy check_path, where 0 means accepted.
Outcome<Built> PathFeature::build(const BuildContext& ctx) const {
  auto p = path(ctx);
  if (!p.ok()) return Outcome<Built>::refused_as(p);
  if (int e = geometry::check_path(p.value())) return Outcome<Built>::refused(e);
  return Built{ctx.before(), {}};
}

int Spiral::type_code() const { return conic ? k3d::o3d_conicSpiral : k3d::o3d_cylindricSpiral; }

// With face_refs this reports what the spiral stands on: a plane feature is listed here, a planar
// face there. Without a plane, or with another kind of plane, both lists are empty.
std::vector<uint64_t> Spiral::feature_refs() const {
  if (plane && plane->kind == PlaneRef::Kind::Feature) return {plane->feature};
  return {};
}
std::vector<int64_t> Spiral::face_refs() const {
  if (plane && plane->kind == PlaneRef::Kind::Face) return {plane->face};
  return {};
}
// The step and the height are listed in every build mode, even the one that is derived instead of
// read. The turns and the first angle are left out because they are not lengths.
std::vector<double> Spiral::lengths() const {
  if (conic) return {x, y, step, height, initial, terminal};
  return {x, y, step, height, diam};
}

Outcome<geometry::PathSpec> Spiral::path(const BuildContext& ctx) const {
  using R = Outcome<geometry::PathSpec>;
  if (!plane) return R::refused(errc::kObjectNotFound);
  auto frame = ctx.plane(*plane);
  if (!frame.ok()) return R::refused_as(frame);
  // Whatever the mode, the helix needs a turn count and a pitch, so the missing one is derived:
  // step 5 and height 25 give 5 turns in mode 1, and 4 turns over height 10 give a pitch of 2.5 in
  // mode 2. A divisor not above 0 yields 0, which the check below refuses.
  double n = turns, p = step;
  switch (build_mode) {
    case 0: break;
    case 1: n = step > 0 ? height / step : 0.0; break;
    case 2: p = turns > 0 ? height / turns : 0.0; break;
    default: return R::refused(errc::kBadNumber);
  }
  // The comparisons are negated so that NaN, which fails every comparison, is refused too. Exactly
  // kMaxTurns turns still pass.
  if (!(n > 0) || !(n <= kMaxTurns) || !(p > 0)) return R::refused(errc::kBadNumber);
  // Only type 1 is taken as a radius; any other type value halves the number, so a diameter of 10
  // gives a radius of 5.
  auto radius = [](int type, double v) { return type == 1 ? v : v / 2; };
  const double r0 = conic ? radius(initial_type, initial) : radius(diam_type, diam);
  const double r1 = conic ? radius(terminal_type, terminal) : r0;
  const geometry::Frame& f = frame.value();
  const double a = first_angle * M_PI / 180.0;
  geometry::HelixPath h;
  h.base = f.at(x, y);
  // Building downwards reverses the axis alone; the base point and the start direction stay as
  // they are. A first angle of 90 starts the helix along f.v either way.
  h.axis = build_up ? f.n : -f.n;
  h.start = std::cos(a) * f.u + std::sin(a) * f.v;
  h.r0 = r0, h.r1 = r1, h.pitch = p, h.turns = n, h.right_hand = right_hand;
  return geometry::PathSpec{h};
}

// Every size is written, including those the current mode or shape does not use, and read()
// requires them all. Only the plane may be absent.
void Spiral::write_definition(Json& out) const {
  out = Json::object();
  out["conic"] = conic;
  if (plane) out["plane"] = to_json(*plane);
  out["x"] = x, out["y"] = y, out["first_angle"] = first_angle;
  out["right_hand"] = right_hand, out["build_up"] = build_up, out["build_mode"] = build_mode;
  out["turns"] = turns, out["step"] = step, out["height"] = height;
  out["diam_type"] = diam_type, out["diam"] = diam;
  out["initial_type"] = initial_type, out["initial"] = initial;
  out["terminal_type"] = terminal_type, out["terminal"] = terminal;
}

std::unique_ptr<Spiral> Spiral::read(const Json& j) {
  // The shape is fixed by the constructor, so `conic` has to be read before anything else.
  auto f = std::make_unique<Spiral>(j.at("conic").get<bool>());
  if (j.contains("plane")) f->plane = plane_ref_from_json(j.at("plane"));
  f->x = j.at("x").get<double>(), f->y = j.at("y").get<double>();
  f->first_angle = j.at("first_angle").get<double>();
  f->right_hand = j.at("right_hand").get<bool>(), f->build_up = j.at("build_up").get<bool>();
  f->build_mode = j.at("build_mode").get<int>();
  f->turns = j.at("turns").get<double>(), f->step = j.at("step").get<double>();
  f->height = j.at("height").get<double>();
  f->diam_type = j.at("diam_type").get<int>(), f->diam = j.at("diam").get<double>();
  f->initial_type = j.at("initial_type").get<int>(), f->initial = j.at("initial").get<double>();
  f->terminal_type = j.at("terminal_type").get<int>(), f->terminal = j.at("terminal").get<double>();
  return f;
}

namespace {

// Both type codes share one kind and one stored name. The code chooses the shape of a new spiral,
// while a stored one takes it from its own `conic` entry.
const FeatureKindRegistration registration({
    FeatureKind::Spiral, "spiral", {k3d::o3d_cylindricSpiral, k3d::o3d_conicSpiral},
    [](int type_code) -> std::unique_ptr<Feature> { return std::make_unique<Spiral>(type_code == k3d::o3d_conicSpiral); },
    [](const Json& j) -> std::unique_ptr<Feature> { return Spiral::read(j); },
});

}  // namespace

}  // namespace hostsim::model
