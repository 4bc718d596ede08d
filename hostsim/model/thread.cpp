// SPDX-License-Identifier: MIT
#include "model/thread.h"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/build_context.h"

namespace hostsim::model {

using Json = nlohmann::ordered_json;
using geometry::Outcome;

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

bool length_read(const Feature& f) { return !static_cast<const Thread&>(f).all_length; }

// The metric sizes of ISO 261 from 3 to 30 mm (first and second choice) with their coarse pitch first,
// then their fine ones.
struct MetricSize {
  double nominal;
  std::vector<double> pitches;
};
const std::vector<MetricSize>& metric_sizes() {
  static const std::vector<MetricSize> sizes{
      {3, {0.5, 0.35}},        {3.5, {0.6, 0.35}},      {4, {0.7, 0.5}},         {4.5, {0.75, 0.5}},
      {5, {0.8, 0.5}},         {6, {1.0, 0.75}},        {7, {1.0, 0.75}},        {8, {1.25, 1.0, 0.75}},
      {10, {1.5, 1.25, 1.0, 0.75}}, {12, {1.75, 1.5, 1.25, 1.0}}, {14, {2.0, 1.5, 1.0}}, {16, {2.0, 1.5, 1.0}},
      {18, {2.5, 2.0, 1.5, 1.0}}, {20, {2.5, 2.0, 1.5, 1.0}}, {22, {2.5, 2.0, 1.5, 1.0}}, {24, {3.0, 2.0, 1.5, 1.0}},
      {27, {3.0, 2.0, 1.5, 1.0}}, {30, {3.5, 2.0, 1.5, 1.0}},
  };
  return sizes;
}

// A bore is drilled to the thread's minor diameter, D - 1.0825 p (the basic profile's 5/8 H on each
// side); a bore further than this from every standard size of that pitch is no tap drill.
constexpr double kMinorDiameterFactor = 1.0825, kTapDrillTolerance = 0.3;

}  // namespace

double tapped_nominal_diameter(double bore, double pitch) {
  const double wanted = bore + kMinorDiameterFactor * pitch;
  std::optional<double> best;
  for (const auto& size : metric_sizes()) {
    bool fits = false;
    for (double p : size.pitches) fits = fits || std::fabs(p - pitch) < 1e-9;
    if (!fits || std::fabs(size.nominal - wanted) > kTapDrillTolerance + 1e-9) continue;
    if (!best || std::fabs(size.nominal - wanted) < std::fabs(*best - wanted)) best = size.nominal;
  }
  return best.value_or(bore);
}

namespace {

// The length is not offered while the thread runs the whole face.
const FeatureKindRegistration registration({
    FeatureKind::Thread, "thread", {k3d::o3d_thread}, make_new_of<Thread>, read_of<Thread>,
    {member_parameter<Thread, &Thread::pitch>("Шаг резьбы, мм"),
     member_parameter<Thread, &Thread::length>("Длина резьбы, мм", length_read)},
});

}  // namespace

// The pitch, and the diameter and the length where they are read rather than taken from the face.
std::vector<double> Thread::lengths() const {
  std::vector<double> out{pitch};
  if (!auto_diameter) out.push_back(diameter);
  if (!all_length) out.push_back(length);
  return out;
}

int Thread::type_code() const { return k3d::o3d_thread; }

std::vector<int64_t> Thread::face_refs() const {
  if (face) return {*face};
  return {};
}

std::optional<double> Thread::nominal_diameter(const BuildContext& ctx) const {
  if (!face) return std::nullopt;
  auto f = ctx.face(*face);
  if (!f || f->kind != geometry::SurfaceKind::Cylindrical) return std::nullopt;
  if (!auto_diameter) return diameter;
  const double d = 2.0 * f->radius;
  return f->inner ? tapped_nominal_diameter(d, pitch) : d;
}

Outcome<Built> Thread::build(const BuildContext& ctx) const {
  if (!face) return Outcome<Built>::refused(errc::kObjectNotFound);
  if (ctx.before().empty()) return Outcome<Built>::refused(errc::kNoBaseBody);
  auto d = nominal_diameter(ctx);
  if (!d) return Outcome<Built>::refused(errc::kBadFace);
  if (!positive(*d) || !positive(pitch) || (!all_length && !positive(length)))
    return Outcome<Built>::refused(errc::kBadNumber);
  return Built{ctx.before(), {}};
}

void Thread::write_definition(Json& out) const {
  out = Json::object();
  if (face) out["face"] = *face;
  out["all_length"] = all_length;
  out["auto_diameter"] = auto_diameter;
  out["diameter"] = diameter;
  out["pitch"] = pitch;
  out["length"] = length;
}

std::unique_ptr<Thread> Thread::read(const Json& j) {
  auto f = std::make_unique<Thread>();
  if (j.contains("face")) f->face = j.at("face").get<int64_t>();
  f->all_length = j.at("all_length").get<bool>();
  f->auto_diameter = j.at("auto_diameter").get<bool>();
  f->diameter = j.at("diameter").get<double>();
  f->pitch = j.at("pitch").get<double>();
  f->length = j.at("length").get<double>();
  return f;
}

}  // namespace hostsim::model
