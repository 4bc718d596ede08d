// SPDX-License-Identifier: MIT
#include "model/extrusion.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/extrude.h"
#include "geometry/profile.h"
#include "model/build_context.h"
#include "model/sketch.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

// Sweeps a sketch's region along its normal, on one or both sides, and combines the result with
// the body built so far. tool makes the region, thins it if asked, resolves each side to a
// positive depth and extrudes; build then applies the operation. Depths of through-all sides are
// measured against the body before this feature, so they follow changes to earlier features. Side
// choice depends on direction and operation together, and lengths and side_used must agree with
// tool about which depths are read.
int Extrusion::type_code() const {
  switch (op_) {
    case OperationKind::Base: return k3d::o3d_baseExtrusion;
    case OperationKind::Boss: return k3d::o3d_bossExtrusion;
    case OperationKind::Cut: return k3d::o3d_cutExtrusion;
  }
  return 0;
}

const char* Extrusion::title() const {
  return op_ == OperationKind::Cut ? "Вырезать выдавливанием" : "Элемент выдавливания";
}

std::vector<uint64_t> Extrusion::feature_refs() const {
  if (sketch) return {*sketch};
  return {};
}

// The depths of the blind sides the direction sweeps and the thin wall's thicknesses: what the build
// reads (a through-all side's depth and a wall switched off are not).
std::vector<double> Extrusion::lengths() const {
  std::vector<double> out;
  // The middle plane falls to side 1 alone, because both of its halves are taken from sides[0].
  const bool side2 = direction == k3d::dtReverse || direction == k3d::dtBoth;
  const bool side1 = !side2 || direction == k3d::dtBoth;
  for (int i : {0, 1})
    if ((i == 0 ? side1 : side2) && sides[i].end_type == k3d::etBlind) out.push_back(sides[i].depth);
  if (thin.on) out.insert(out.end(), {thin.normal, thin.reverse});
  return out;
}

namespace {

// The extent of one side as the sweep takes it, through-all resolved against the body before.
Outcome<geometry::ExtrudeSide> resolve_side(const ExtrusionSide& s, const geometry::Body& before,
                                            const geometry::Frame& frame, double sense, bool cut, double share) {
  // share scales the typed depth only: 10 with share 0.5 becomes 5. The draft is not scaled.
  geometry::ExtrudeSide out{s.depth * share, s.draft_deg, s.draft_outward};
  if (s.end_type == k3d::etThroughAll) {
    // sense is +1 along the frame's normal and -1 against it. No depth and a depth of zero are
    // refused differently for a cut, which lets take_both tell a side that misses the body from a
    // lack of any depth.
    auto depth = geometry::through_all_depth(before, frame, sense);
    if (!depth) return Outcome<geometry::ExtrudeSide>::refused(cut ? errc::kNoBaseBody : errc::kNoTargetSurface);
    if (!(*depth > 0)) return Outcome<geometry::ExtrudeSide>::refused(cut ? errc::kCutMissesBody : errc::kNoTargetSurface);
    // The measured depth replaces the typed one whole, so share has no effect on a through-all
    // side.
    out.depth = *depth;
  } else if (s.end_type != k3d::etBlind) {
    return Outcome<geometry::ExtrudeSide>::refused(errc::kInvalidOperation);
  }
  // Written as a negated comparison so that NaN is refused too, along with zero, negative and
  // infinite depths.
  if (!(out.depth > 0) || !std::isfinite(out.depth)) return Outcome<geometry::ExtrudeSide>::refused(errc::kBadNumber);
  return out;
}

}  // namespace

Outcome<Built> Extrusion::build(const BuildContext& ctx) const {
  // The swept solid is made apart from the combining step, so tool can also be called for the
  // solid alone.
  auto made = tool(ctx);
  if (!made.ok()) return Outcome<Built>::refused_as(made);
  auto body = apply_operation(op_, ctx.before(), made.value());
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

Outcome<geometry::Body> Extrusion::tool(const BuildContext& ctx) const {
  using Result = Outcome<geometry::Body>;
  // A cut whose flag is off is refused before any geometry is made; base and boss ignore the flag.
  if (op_ == OperationKind::Cut && !cut) return Result::refused(errc::kInvalidOperation);
  if (!sketch) return Result::refused(errc::kSketchDefinition);
  auto placed = sketch_in_place(ctx, *sketch);
  if (!placed.ok()) return Result::refused_as(placed);
  const geometry::Frame& frame = placed.value().frame;
  auto region = geometry::build_region(frame, placed.value().sketch->contour_curves());
  if (!region.ok()) return Result::refused_as(region);
  // out and in are offsets to the two sides of the contour. For the middle plane a thickness of 3
  // gives 1.5 each way, and an unknown type is refused instead of leaving both at 0.
  if (thin.on) {
    double out = 0.0, in = 0.0;
    switch (thin.type) {
      case k3d::dtNormal: out = thin.normal; break;
      case k3d::dtReverse: in = thin.reverse; break;
      case k3d::dtBoth: out = thin.normal, in = thin.reverse; break;
      case k3d::dtMiddlePlane: out = in = thin.normal / 2; break;
      default: return Result::refused(errc::kBadThickness);
    }
    // The band replaces the full area, so the sweep below is the same for solid and thin-walled
    // features.
    region = geometry::thin_band(region.value(), frame, out, in);
    if (!region.ok()) return Result::refused_as(region);
  }

  // Side 1 goes along the normal for base and boss, against it for a cut (see extrusion.h).
  bool is_cut = op_ == OperationKind::Cut;
  // dtReverse negates this value, so a reversed cut goes along the normal and a reversed boss
  // against it.
  double side1_sense = is_cut ? -1.0 : 1.0;
  std::optional<geometry::ExtrudeSide> along, against;  // the sweep's forward (+n) and backward (-n) parts
  // Returns 0 or the refusal code. A side that fails leaves its optional empty, which the
  // extrusion receives as no sweep that way.
  auto take = [&](const ExtrusionSide& s, double sense, double share) -> int {
    auto r = resolve_side(s, ctx.before(), frame, sense, is_cut, share);
    if (!r.ok()) return r.error();
    (sense > 0 ? along : against) = r.value();
    return 0;
  };
  // Both sides: a through-all side that finds nothing of the body on its side is left out, as long
  // as the other side sweeps.
  auto take_both = [&](const ExtrusionSide& a, double sense_a, const ExtrusionSide& b, double sense_b, double share) {
    // Both sides are tried before either is judged, since whether a miss can be forgiven depends
    // on the other side.
    int ea = take(a, sense_a, share), eb = take(b, sense_b, share);
    auto misses = [](int e, const ExtrusionSide& s) {
      // For a cut, errc::kNoBaseBody is not counted as a miss, so it refuses the feature even if
      // the other side is blind and valid.
      return s.end_type == k3d::etThroughAll && (e == errc::kCutMissesBody || e == errc::kNoTargetSurface);
    };
    // With a cut through all both ways from a sketch on the body's top face, the side facing away
    // finds nothing and is dropped while the other still cuts. If both miss, neither is forgiven
    // and the first side's code is returned.
    if (misses(ea, a) && eb == 0) ea = 0;
    if (misses(eb, b) && ea == 0 && (along || against)) eb = 0;
    return ea != 0 ? ea : eb;
  };
  int err = 0;
  switch (direction) {
    case k3d::dtNormal: err = take(sides[0], side1_sense, 1.0); break;
    case k3d::dtReverse: err = take(sides[1], -side1_sense, 1.0); break;
    case k3d::dtBoth: err = take_both(sides[0], side1_sense, sides[1], -side1_sense, 1.0); break;
    // The senses are fixed instead of using side1_sense, because the two halves are alike for
    // every operation. A blind depth of 10 sweeps 5 along the normal and 5 against it; sides[1]
    // isn't read.
    case k3d::dtMiddlePlane:
      // Side 1 is the whole extent: half of it each way, or through all both ways.
      err = take_both(sides[0], 1.0, sides[0], -1.0, sides[0].end_type == k3d::etThroughAll ? 1.0 : 0.5);
      break;
    // An unknown direction must set an error, or the extrusion would be called with both parts
    // empty.
    default: err = errc::kInvalidOperation;
  }
  if (err != 0) return Result::refused(err);
  return geometry::extrude(region.value(), frame, along, against);
}

void Extrusion::write_definition(Json& out) const {
  out = Json::object();
  out["operation"] = operation_tag(op_);
  if (sketch) out["sketch"] = *sketch;
  out["direction"] = direction;
  Json list = Json::array();
  // Both sides are written whatever the direction, so the settings of an unused side come back
  // after loading.
  for (const auto& s : sides)
    list.push_back({{"end_type", s.end_type}, {"depth", s.depth}, {"draft", s.draft_deg}, {"draft_outward", s.draft_outward}});
  out["sides"] = std::move(list);
  out["thin"] = {{"on", thin.on}, {"type", thin.type}, {"normal", thin.normal}, {"reverse", thin.reverse}};
  if (op_ == OperationKind::Cut) out["cut"] = cut;
}

std::unique_ptr<Extrusion> Extrusion::read(const Json& j) {
  // The operation comes first because the constructor needs it, and the flag at the end is read
  // only for a cut.
  const OperationKind op = operation_of_tag(j.at("operation").get<std::string>());
  auto f = std::make_unique<Extrusion>(op);
  if (j.contains("sketch")) f->sketch = j.at("sketch").get<uint64_t>();
  f->direction = j.at("direction").get<int>();
  const Json& list = j.at("sides");
  // Entries past the second are ignored, and a side missing from a short list keeps its default
  // values.
  for (size_t i = 0; i < 2 && i < list.size(); ++i) {
    f->sides[i].end_type = list[i].at("end_type").get<int>();
    f->sides[i].depth = list[i].at("depth").get<double>();
    f->sides[i].draft_deg = list[i].at("draft").get<double>();
    f->sides[i].draft_outward = list[i].at("draft_outward").get<bool>();
  }
  const Json& t = j.at("thin");
  f->thin = {t.at("on").get<bool>(), t.at("type").get<int>(), t.at("normal").get<double>(), t.at("reverse").get<double>()};
  // A cut stored without the key is read as switched on.
  if (op == OperationKind::Cut) f->cut = j.value("cut", true);
  return f;
}

namespace {

// The casts are unchecked: these helpers may only be given a feature that really is an Extrusion.
const Extrusion& ext(const Feature& f) { return static_cast<const Extrusion&>(f); }
Extrusion& ext(Feature& f) { return static_cast<Extrusion&>(f); }

// Side 1 is swept in every direction but dtReverse, side 2 in dtReverse and dtBoth; a blind side alone
// has a depth.
bool side_used(const Extrusion& e, int side) {
  bool swept = side == 0 ? e.direction != k3d::dtReverse
                         : e.direction == k3d::dtReverse || e.direction == k3d::dtBoth;
  // The end type is tested too, because a through-all side ignores its typed depth and changing it
  // would have no effect.
  return swept && e.sides[side].end_type == k3d::etBlind;
}

// Each depth row pairs a caption with a getter, a setter and a test of whether the build reads the
// value. The setters store the number unchecked; a bad depth on a side in use is refused later by
// resolve_side.
const FeatureKindRegistration registration({
    FeatureKind::Extrusion, "extrusion", {k3d::o3d_baseExtrusion, k3d::o3d_bossExtrusion, k3d::o3d_cutExtrusion},
    make_new_operation<Extrusion>, read_of<Extrusion>,
    {{"Глубина выдавливания в прямом направлении, мм", [](const Feature& f) { return ext(f).sides[0].depth; },
      [](Feature& f, double v) { ext(f).sides[0].depth = v; }, [](const Feature& f) { return side_used(ext(f), 0); }},
     {"Глубина выдавливания в обратном направлении, мм", [](const Feature& f) { return ext(f).sides[1].depth; },
      [](Feature& f, double v) { ext(f).sides[1].depth = v; }, [](const Feature& f) { return side_used(ext(f), 1); }}},
});

}  // namespace

}  // namespace hostsim::model
