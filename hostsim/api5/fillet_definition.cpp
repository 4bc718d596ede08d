// SPDX-License-Identifier: MIT
// ksFilletDefinition: the radius, the tangent-chain flag and the edges of a fillet (model/fillet.h).
// The radius stays writable once the fillet is built: a new radius regenerates the model from it.
#include "api5/entity_array.h"
#include "core/constants.h"
#include "model/fillet.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

class FilletDefinition : public DefinitionOf<model::Fillet> {
 public:
  using DefinitionOf::DefinitionOf;
  const std::vector<const InterfaceDef*>& interfaces() const override;
  std::shared_ptr<EntityObject> owner() const { return entity().shared_from_this(); }
};

std::vector<int64_t>* fillet_edges(model::Feature* f) {
  auto* fillet = dynamic_cast<model::Fillet*>(f);
  return fillet ? &fillet->edges : nullptr;
}

const InterfaceDef& fillet_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksFilletDefinition", "Параметры скругления рёбер.");
    server::InterfaceBuilder<FilletDefinition> b(d);
    b.method("array", {}, "Список скругляемых рёбер (Add добавляет ребро).",
             [](FilletDefinition& o, Call& c) {
               return c.ref(entity_array_object(o.owner(), EntityKey::Kind::Edge, &fillet_edges));
             },
             "ksEntityArray");
    b.property(
        "radius", "Радиус скругления, мм.", [](FilletDefinition& o, Call&) { return Value(o.def().radius); },
        [](FilletDefinition& o, Call&, const Value& v) {
          o.def().radius = server::to_double(v);
          o.changed();
        });
    b.property(
        "tangent", "Продолжать скругление по касательным рёбрам.",
        [](FilletDefinition& o, Call&) { return Value(o.def().tangent); },
        [](FilletDefinition& o, Call&, const Value& v) {
          o.def().tangent = server::to_bool(v);
          o.changed();
        });
    return d;
  }();
  return def;
}

const std::vector<const InterfaceDef*>& FilletDefinition::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&fillet_definition_interface()};
  return list;
}

std::shared_ptr<HostObject> fillet_definition_object(const std::shared_ptr<EntityObject>& entity) {
  static server::FacadeCache<const EntityObject*, FilletDefinition> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<FilletDefinition>(entity); });
}

const DefinitionRegistration definition(model::FeatureKind::Fillet, &fillet_definition_object);
const server::InterfaceRegistration interface(server::Api::Api5, &fillet_definition_interface);

}  // namespace
}  // namespace hostsim::api5
