// SPDX-License-Identifier: MIT
#include "model/evolution.h"

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/profile.h"
#include "geometry/sweep.h"
#include "model/build_context.h"
#include "model/path_feature.h"
#include "model/sketch.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

// Turns a sketch and a path into a swept body and combines it with the body built so far.
// sketch_region makes the section, build gathers the path parts in order, sweep_region carries the
// section along them, and apply_operation starts, joins or cuts. The first step that fails ends
// the build and its refusal is passed on unchanged. The definition functions store the same inputs
// as JSON, without the resulting body.
Outcome<geometry::Region> sketch_region(const BuildContext& ctx, uint64_t id, const ThinWall& thin, bool outside_only) {
  using R = Outcome<geometry::Region>;
  auto placed = sketch_in_place(ctx, id);
  if (!placed.ok()) return R::refused_as(placed);
  const geometry::Frame& frame = placed.value().frame;
  auto region = geometry::build_region(frame, placed.value().sketch->contour_curves());
  // A failed region leaves here with its own refusal, so the wall code below can rely on having a
  // value.
  if (!region.ok() || !thin.on) return region;
  double out = 0.0, in = 0.0;
  // With outside_only the wall type is ignored: the normal thickness goes outward and the inner
  // offset stays 0.
  if (outside_only) {
    out = thin.normal;
  } else {
    switch (thin.type) {
      case k3d::dtNormal: out = thin.normal; break;
      case k3d::dtReverse: in = thin.reverse; break;
      case k3d::dtBoth: out = thin.normal, in = thin.reverse; break;
      // The normal thickness is the whole wall here: 4 gives 2 outward and 2 inward, and the
      // reverse value isn't read.
      case k3d::dtMiddlePlane: out = in = thin.normal / 2; break;
      default: return R::refused(errc::kBadThickness);
    }
  }
  return geometry::thin_band(region.value(), frame, out, in);
}

Json thin_to_json(const ThinWall& t) {
  return {{"on", t.on}, {"type", t.type}, {"normal", t.normal}, {"reverse", t.reverse}};
}

ThinWall thin_from_json(const Json& t) {
  return {t.at("on").get<bool>(), t.at("type").get<int>(), t.at("normal").get<double>(), t.at("reverse").get<double>()};
}

int Evolution::type_code() const {
  switch (op_) {
    case OperationKind::Base: return k3d::o3d_baseEvolution;
    case OperationKind::Boss: return k3d::o3d_bossEvolution;
    case OperationKind::Cut: return k3d::o3d_cutEvolution;
  }
  return 0;
}

const char* Evolution::title() const {
  return op_ == OperationKind::Cut ? "Вырезать кинематически" : "Кинематический элемент";
}

std::vector<uint64_t> Evolution::feature_refs() const {
  std::vector<uint64_t> out;
  if (sketch) out.push_back(*sketch);
  for (int64_t p : path) out.push_back(static_cast<uint64_t>(p));
  return out;
}

std::vector<double> Evolution::lengths() const {
  // Both thicknesses are reported whatever the wall type, including one that the type leaves out
  // of the band.
  if (thin.on) return {thin.normal, thin.reverse};
  return {};
}

Outcome<Built> Evolution::build(const BuildContext& ctx) const {
  // The sketch is checked before the path, so a sweep lacking both is refused for its sketch.
  if (!sketch) return Outcome<Built>::refused(errc::kSketchDefinition);
  if (path.empty()) return Outcome<Built>::refused(errc::kObjectNotFound);
  auto region = sketch_region(ctx, *sketch, thin, false);
  if (!region.ok()) return Outcome<Built>::refused_as(region);
  std::vector<geometry::PathSpec> parts;
  // Parts keep the order of the ids, because the sweep joins them in that order. A single unusable
  // id refuses the whole sweep rather than being skipped.
  for (int64_t id : path) {
    const Feature* f = ctx.earlier(static_cast<uint64_t>(id));
    // A null feature also makes the cast null, so an id with no earlier feature falls through both
    // tests to the refusal below.
    if (const auto* p = dynamic_cast<const PathFeature*>(f)) {
      auto spec = p->path(ctx);
      if (!spec.ok()) return Outcome<Built>::refused_as(spec);
      parts.push_back(spec.value());
    } else if (f && f->kind() == FeatureKind::Sketch) {
      auto placed = sketch_in_place(ctx, static_cast<uint64_t>(id));
      if (!placed.ok()) return Outcome<Built>::refused_as(placed);
      // The curves travel with their sketch's own frame, which may differ from the frame of the
      // section.
      parts.push_back(geometry::SketchPath{placed.value().frame, placed.value().sketch->contour_curves()});
    } else {
      return Outcome<Built>::refused(errc::kObjectNotFound);
    }
  }
  auto tool = geometry::sweep_region(region.value(), parts);
  if (!tool.ok()) return Outcome<Built>::refused_as(tool);
  auto body = apply_operation(op_, ctx.before(), tool.value());
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void Evolution::write_definition(Json& out) const {
  out = Json::object();
  out["operation"] = operation_tag(op_);
  // The key is left out when no sketch is set, and read treats its absence the same way, so an
  // unfinished sweep survives a round trip.
  if (sketch) out["sketch"] = *sketch;
  out["path"] = path;
  out["thin"] = thin_to_json(thin);
}

std::unique_ptr<Evolution> Evolution::read(const Json& j) {
  // The operation is read first because the constructor fixes it and there is no setter. A missing
  // required key throws.
  auto f = std::make_unique<Evolution>(operation_of_tag(j.at("operation").get<std::string>()));
  if (j.contains("sketch")) f->sketch = j.at("sketch").get<uint64_t>();
  f->path = j.at("path").get<std::vector<int64_t>>();
  f->thin = thin_from_json(j.at("thin"));
  return f;
}

namespace {

// Constructed during static initialization, this object ties the kind, its file tag and its three
// type codes to the functions that create and read a sweep.
const FeatureKindRegistration registration({
    FeatureKind::Evolution, "evolution", {k3d::o3d_baseEvolution, k3d::o3d_bossEvolution, k3d::o3d_cutEvolution},
    make_new_operation<Evolution>, [](const Json& j) -> std::unique_ptr<Feature> { return Evolution::read(j); },
});

}  // namespace

}  // namespace hostsim::model
