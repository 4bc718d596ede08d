// SPDX-License-Identifier: MIT
// ksFilletDefinition: the radius, the tangent-chain flag and the edges of a fillet (model/fillet.h).
// The radius stays writable once the fillet is built: a new radius regenerates the model from it.
#include "api5/entity_array.h"
#include "core/constants.h"
#include "model/fillet.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Exposes a fillet's parameters for reading and writing. Radius and tangent are plain properties
// that act on the model::Fillet and then call changed(). The edges are handed out as a separate
// array object, which finds the vector inside the feature through fillet_edges.
const InterfaceDef& fillet_definition_interface();  // ksFilletDefinition

using FilletDefinition = DefinitionWith<model::Fillet, fillet_definition_interface>;

// dynamic_cast gives null both for a null feature and for one of another kind, so either case
// yields nullptr instead of a pointer into the wrong type.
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
               // The array gets the accessor function and not a pointer to the vector, so the
               // edges can be looked up from the feature when needed.
               return c.ref(entity_array_object(o.owner(), EntityKey::Kind::Edge, &fillet_edges));
             },
             "ksEntityArray");
    b.property(
        "radius", "Радиус скругления, мм.", [](FilletDefinition& o, Call&) { return Value(o.def().radius); },
        [](FilletDefinition& o, Call&, const Value& v) {
          // The value is stored before changed() is called, so that a regeneration works with the
          // new radius.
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

// Links the fillet feature kind to the factory of its definition object; the next constant
// registers the interface itself.
const DefinitionRegistration definition(model::FeatureKind::Fillet, &cached_definition<FilletDefinition>);
const server::InterfaceRegistration interface(server::Api::Api5, &fillet_definition_interface);

}  // namespace
}  // namespace hostsim::api5
