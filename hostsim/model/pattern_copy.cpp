// SPDX-License-Identifier: MIT
#include "model/pattern_copy.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/error_codes.h"
#include "model/build_context.h"
#include "model/extrusion.h"
#include "model/revolution.h"

namespace hostsim::model {

using geometry::Outcome;

namespace {

geometry::CombineKind combine_kind(OperationKind op) {
  return op == OperationKind::Cut ? geometry::CombineKind::Cut : geometry::CombineKind::Add;
}

template <class F>
Outcome<CopiedSolid> solid_of(const Feature& feature, const BuildContext& ctx) {
  const auto& f = static_cast<const F&>(feature);
  auto tool = f.tool(ctx);
  if (!tool.ok()) return Outcome<CopiedSolid>::refused_as(tool);
  return CopiedSolid{std::move(tool.value()), combine_kind(f.operation())};
}

// Kinds with no solid of their own that reshape the body where they stand: their copies carry the
// material they changed (geometry::changed_material).
bool reshapes_in_place(FeatureKind kind) { return kind == FeatureKind::Fillet || kind == FeatureKind::Chamfer; }

// Function-local, so registrations from other files' static initialisers find it constructed.
std::vector<std::pair<FeatureKind, CopySource>>& sources() {
  static std::vector<std::pair<FeatureKind, CopySource>> list{
      {FeatureKind::Extrusion, &solid_of<Extrusion>},
      {FeatureKind::Revolution, &solid_of<Revolution>},
  };
  return list;
}

}  // namespace

CopySourceRegistration::CopySourceRegistration(FeatureKind kind, CopySource source) {
  sources().emplace_back(kind, source);
}

Outcome<std::vector<CopiedSolid>> copied_solids(const BuildContext& ctx, const std::vector<uint64_t>& ids) {
  using Result = Outcome<std::vector<CopiedSolid>>;
  if (ids.empty()) return Result::refused(errc::kObjectNotFound);
  std::vector<CopiedSolid> out;
  for (uint64_t id : ids) {
    const Feature* f = ctx.earlier(id);
    // A feature that failed to build has no datum: there is nothing of it to copy.
    if (!f || !ctx.datum(id)) return Result::refused(errc::kObjectNotFound);
    if (f->excluded()) continue;
    if (reshapes_in_place(f->kind())) {
      const geometry::Body* before = ctx.body_before(id);
      const geometry::Body* after = ctx.body_after(id);
      if (!before || !after) return Result::refused(errc::kObjectNotFound);
      auto changed = geometry::changed_material(*before, *after);
      if (!changed.ok()) return Result::refused_as(changed);
      // Added first: a copy that lands where the material it rounds off is still missing gets it, and
      // what is cut then is cut from it too.
      if (!changed.value().added.empty())
        out.push_back({std::move(changed.value().added), geometry::CombineKind::Add});
      if (!changed.value().removed.empty())
        out.push_back({std::move(changed.value().removed), geometry::CombineKind::Cut});
      continue;
    }
    CopySource source = nullptr;
    for (const auto& [kind, s] : sources())
      if (kind == f->kind()) source = s;
    if (!source) return Result::refused(errc::kInvalidOperation);
    auto solid = source(*f, ctx);
    if (!solid.ok()) return Result::refused_as(solid);
    out.push_back(std::move(solid.value()));
  }
  return out;
}

Outcome<geometry::Body> apply_copies(const geometry::Body& before, const std::vector<CopiedSolid>& solids,
                                     const std::vector<geometry::Motion>& motions) {
  geometry::Body body = before;
  for (const auto& s : solids) {
    std::vector<geometry::Body> copies;
    copies.reserve(motions.size());
    for (const auto& m : motions) {
      auto c = geometry::moved_copy(s.solid, m);
      if (!c.ok()) return Outcome<geometry::Body>::refused_as(c);
      copies.push_back(std::move(c.value()));
    }
    auto next = geometry::combine_copies(body, copies, s.kind);
    if (!next.ok()) return next;
    body = std::move(next.value());
  }
  return body;
}

nlohmann::ordered_json ids_to_json(const std::vector<uint64_t>& ids) {
  auto out = nlohmann::ordered_json::array();
  for (uint64_t id : ids) out.push_back(id);
  return out;
}

std::vector<uint64_t> ids_from_json(const nlohmann::ordered_json& j) {
  std::vector<uint64_t> out;
  for (const auto& v : j) out.push_back(v.get<uint64_t>());
  return out;
}

}  // namespace hostsim::model
