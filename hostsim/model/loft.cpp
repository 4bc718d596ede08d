// SPDX-License-Identifier: MIT
#include "model/loft.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "geometry/loft.h"
#include "model/build_context.h"
#include "model/evolution.h"

namespace hostsim::model {

using geometry::Outcome;
using Json = nlohmann::ordered_json;

// Builds a solid through the contours of several sketches and combines it with the body before it.
// Each sketch becomes a region, the regions are lofted in list order into a tool, and the tool
// starts, joins or cuts the body according to the operation. That operation is fixed at
// construction; it also decides the type code and the title, and is stored as a tag in the
// definition.
int Loft::type_code() const {
  switch (op_) {
    case OperationKind::Base: return k3d::o3d_baseLoft;
    case OperationKind::Boss: return k3d::o3d_bossLoft;
    case OperationKind::Cut: return k3d::o3d_cutLoft;
  }
  return 0;
}

const char* Loft::title() const { return op_ == OperationKind::Cut ? "Вырезать по сечениям" : "Элемент по сечениям"; }

std::vector<uint64_t> Loft::feature_refs() const { return {sketches.begin(), sketches.end()}; }

// Only the thickness that the thin wall reads is held to the model space bounds, and only while
// the wall is on.
std::vector<double> Loft::lengths() const {
  if (thin.on) return {thin.normal};
  return {};
}

// Checks the sketch list before any geometry is made. One sketch is refused with kBadNumber; the
// ids 3, 5, 3 are refused with kNotASolid, because the search after the first entry finds 3 again.
// To close the loft back onto its first section, set the closed flag rather than repeat the id.
Outcome<Built> Loft::build(const BuildContext& ctx) const {
  if (sketches.size() < 2) return Outcome<Built>::refused(errc::kBadNumber);
  // A sketch given twice makes the skin come back through its own section: no solid, refused at once.
  for (size_t i = 0; i < sketches.size(); ++i)
    if (std::find(sketches.begin() + static_cast<ptrdiff_t>(i) + 1, sketches.end(), sketches[i]) != sketches.end())
      return Outcome<Built>::refused(errc::kNotASolid);
  std::vector<geometry::Region> regions;
  for (int64_t id : sketches) {
    auto r = sketch_region(ctx, static_cast<uint64_t>(id), thin, true);
    if (!r.ok()) return Outcome<Built>::refused_as(r);
    regions.push_back(r.value());
  }
  auto tool = geometry::loft_regions(regions, closed);
  if (!tool.ok()) return Outcome<Built>::refused_as(tool);
  auto body = apply_operation(op_, ctx.before(), tool.value());
  if (!body.ok()) return Outcome<Built>::refused_as(body);
  return Built{std::move(body.value()), {}};
}

void Loft::write_definition(Json& out) const {
  out = Json::object();
  out["operation"] = operation_tag(op_);
  out["sketches"] = sketches;
  out["closed"] = closed;
  out["thin"] = thin_to_json(thin);
}

std::unique_ptr<Loft> Loft::read(const Json& j) {
  // The operation has to be read first, since the constructor takes it and nothing sets it later.
  auto f = std::make_unique<Loft>(operation_of_tag(j.at("operation").get<std::string>()));
  f->sketches = j.at("sketches").get<std::vector<int64_t>>();
  f->closed = j.at("closed").get<bool>();
  f->thin = thin_from_json(j.at("thin"));
  return f;
}

namespace {

const FeatureKindRegistration registration({
    FeatureKind::Loft, "loft", {k3d::o3d_baseLoft, k3d::o3d_bossLoft, k3d::o3d_cutLoft}, make_new_operation<Loft>,
    [](const Json& j) -> std::unique_ptr<Feature> { return Loft::read(j); },
});

}  // namespace

}  // namespace hostsim::model
