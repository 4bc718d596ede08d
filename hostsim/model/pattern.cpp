// SPDX-License-Identifier: MIT
#include "model/pattern.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/build_context.h"
#include "model/pattern_copy.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

namespace {

// The operations and, when it is a feature, the axis: what a pattern cannot lose.
std::vector<uint64_t> refs_of(const std::vector<uint64_t>& operations, std::initializer_list<const std::optional<AxisRef>*> axes) {
  // Copied features come first, then axes that are features. An unset axis adds nothing.
  std::vector<uint64_t> out = operations;
  for (const auto* a : axes)
    if (*a && (*a)->kind == AxisRef::Kind::Feature) out.push_back((*a)->feature);
  return out;
}

// The shared last step of both patterns. The body before the pattern already contains the first
// instance, so motions lists only the further ones; a refusal from either step is handed on with
// its own code.
Outcome<Built> built_from(const BuildContext& ctx, const std::vector<uint64_t>& operations,
                          const std::vector<geometry::Motion>& motions) {
  auto solids = copied_solids(ctx, operations);
  if (!solids.ok()) return Outcome<Built>::refused_as(solids);
  auto body = apply_copies(ctx.before(), solids.value(), motions);
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

// An unset axis is written as null, and axis_of reads null and a missing key alike as unset, so a
// pattern without an axis survives saving and loading.
Json axis_json(const std::optional<AxisRef>& a) { return a ? to_json(*a) : Json(); }
std::optional<AxisRef> axis_of(const Json& j, const char* key) {
  if (!j.contains(key) || j.at(key).is_null()) return std::nullopt;
  return axis_ref_from_json(j.at(key));
}

}  // namespace

int CircularPattern::type_code() const { return k3d::o3d_circularCopy; }

std::vector<uint64_t> CircularPattern::feature_refs() const { return refs_of(operations, {&axis}); }

Outcome<Built> CircularPattern::build(const BuildContext& ctx) const {
  if (!axis) return Outcome<Built>::refused(errc::kObjectNotFound);
  // A count of 1 is valid: the motion list below then stays empty.
  if (count < 1 || count > kMaxPatternInstances || !std::isfinite(angle)) return Outcome<Built>::refused(errc::kBadNumber);
  auto line = ctx.axis(*axis);
  if (!line.ok()) return Outcome<Built>::refused_as(line);
  double step = angle;
  // A full turn divides by count because its end falls on its start: 360 over 6 gives steps of 60,
  // the last copy at 300. A smaller span has a copy at each end, so it divides by the gaps: 90
  // over 4 gives 30, with instances at 0, 30, 60 and 90. The 1e-9 lets a turn that rounding left
  // just under 360 still count as full, and a single instance avoids dividing by zero.
  if (full_span) step = std::fabs(angle) >= 360.0 - 1e-9 ? angle / static_cast<double>(count)
                        : count > 1                     ? angle / static_cast<double>(count - 1)
                                                        : 0.0;
  // Applied after the step is worked out, so it reverses both the shared span and the plain step.
  if (reverse) step = -step;
  // Copies turned by no angle would stand on the features themselves: the pattern would claim instances
  // it does not make.
  if (count > 1 && !(std::fabs(step) > 1e-9)) return Outcome<Built>::refused(errc::kBadNumber);
  std::vector<geometry::Motion> motions;
  // Each turn is measured from the original features, not from the previous copy: a step of 30 and
  // count 4 give turns of 30, 60 and 90.
  for (long k = 1; k < count; ++k) motions.push_back(geometry::Motion::turn(line.value(), step * static_cast<double>(k)));
  return built_from(ctx, operations, motions);
}

void CircularPattern::write_definition(Json& out) const {
  out = Json::object();
  out["axis"] = axis_json(axis);
  out["count"] = count;
  out["angle"] = angle;
  out["full_span"] = full_span;
  out["reverse"] = reverse;
  out["operations"] = ids_to_json(operations);
}

std::unique_ptr<CircularPattern> CircularPattern::read(const Json& j) {
  auto f = std::make_unique<CircularPattern>();
  // The axis may be absent; the other keys are read with at(), which throws when one is missing.
  f->axis = axis_of(j, "axis");
  f->count = j.at("count").get<long>();
  f->angle = j.at("angle").get<double>();
  f->full_span = j.at("full_span").get<bool>();
  f->reverse = j.at("reverse").get<bool>();
  f->operations = ids_from_json(j.at("operations"));
  return f;
}

int LinearPattern::type_code() const { return k3d::o3d_meshCopy; }

std::vector<double> LinearPattern::lengths() const {
  std::vector<double> out;
  for (const auto& d : directions) {
    out.push_back(d.step);
    // PartModel checks these values before building. Step 10 with count 4 reports 10 and 30, so a
    // row can be refused for its span even when its step fits.
    if (d.count > 1) out.push_back(d.step * static_cast<double>(d.count - 1));
  }
  return out;
}

std::vector<uint64_t> LinearPattern::feature_refs() const {
  // Both axes are reported whatever the counts, so a second axis that is a feature stays protected
  // from removal even while its direction has count 1.
  return refs_of(operations, {&directions[0].axis, &directions[1].axis});
}

Outcome<Built> LinearPattern::build(const BuildContext& ctx) const {
  struct Run {
    geometry::Vec3 along;  // from one instance to the next
    long count = 1;
  };
  Run runs[2];
  for (size_t i = 0; i < 2; ++i) {
    const PatternDirection& d = directions[i];
    // These checks come before the count 1 shortcut, so a negative or non-finite step is refused
    // even in a direction that makes no copies.
    if (d.count < 1 || d.count > kMaxPatternInstances || !std::isfinite(d.step) || d.step < 0 ||
        !std::isfinite(d.angle))
      return Outcome<Built>::refused(errc::kBadNumber);
    runs[i].count = d.count;
    // A single instance needs no axis, so a missing one is no error here. Its index in the loops
    // below stays 0.
    if (d.count == 1) continue;
    if (!d.axis) return Outcome<Built>::refused(errc::kObjectNotFound);
    auto line = ctx.axis(*d.axis);
    if (!line.ok()) return Outcome<Built>::refused_as(line);
    auto dir = geometry::unit(line.value().dir);
    // The count is at least 2 here, so the division is sound. With factor, step 30 and count 4
    // give a spacing of 10; without it the spacing is 30.
    const double spacing = d.factor ? d.step / static_cast<double>(d.count - 1) : d.step;
    // An axis direction that yields no unit vector is refused with the same code as zero spacing.
    if (!dir || !(spacing > 1e-9)) return Outcome<Built>::refused(errc::kBadNumber);
    runs[i].along = (d.reverse ? -spacing : spacing) * *dir;
  }
  // Each count has passed the limit alone; the grid's product must pass it too.
  if (runs[0].count * runs[1].count > kMaxPatternInstances) return Outcome<Built>::refused(errc::kBadNumber);
  std::vector<geometry::Motion> motions;
  // Direction 2 is the outer loop, so copies come row by row. Counts 3 and 2 give (1,0), (2,0),
  // (0,1), (1,1), (2,1): five motions for six instances.
  for (long j = 0; j < runs[1].count; ++j)
    for (long i = 0; i < runs[0].count; ++i)
      if (i != 0 || j != 0)
        motions.push_back(geometry::Motion::shift(static_cast<double>(i) * runs[0].along +
                                                  static_cast<double>(j) * runs[1].along));
  return built_from(ctx, operations, motions);
}

// Both directions are written even when one is unused, so the position in the list tells them
// apart.
void LinearPattern::write_definition(Json& out) const {
  out = Json::object();
  Json list = Json::array();
  for (const auto& d : directions)
    list.push_back({{"axis", axis_json(d.axis)}, {"count", d.count}, {"step", d.step}, {"angle", d.angle},
                    {"factor", d.factor}, {"reverse", d.reverse}});
  out["directions"] = std::move(list);
  out["operations"] = ids_to_json(operations);
}

std::unique_ptr<LinearPattern> LinearPattern::read(const Json& j) {
  auto f = std::make_unique<LinearPattern>();
  const Json& list = j.at("directions");
  // Entries past the second are ignored, and a missing one keeps its defaults: a list with one
  // entry loads as a single row, since the other count stays 1.
  for (size_t i = 0; i < 2 && i < list.size(); ++i) {
    auto& d = f->directions[i];
    d.axis = axis_of(list[i], "axis");
    d.count = list[i].at("count").get<long>();
    d.step = list[i].at("step").get<double>();
    d.angle = list[i].at("angle").get<double>();
    d.factor = list[i].at("factor").get<bool>();
    d.reverse = list[i].at("reverse").get<bool>();
  }
  f->operations = ids_from_json(j.at("operations"));
  return f;
}

namespace {

// These namespace-scope objects register both kinds as they are constructed during static
// initialization. The type code listed for each must match what its type_code() returns.
const FeatureKindRegistration kCircularKind({FeatureKind::CircularPattern, "circular_pattern", {k3d::o3d_circularCopy},
                                             make_new_of<CircularPattern>, read_of<CircularPattern>});
const FeatureKindRegistration kLinearKind({FeatureKind::LinearPattern, "linear_pattern", {k3d::o3d_meshCopy},
                                           make_new_of<LinearPattern>, read_of<LinearPattern>});

}  // namespace

}  // namespace hostsim::model
