// SPDX-License-Identifier: MIT
// ksShellDefinition: the wall thickness, the side of the wall (thinType) and the open faces of a shell
// (model/shell.h). The thickness stays writable once the shell is built: a new one regenerates the
// model from it.
#include "api5/entity_array.h"
#include "core/constants.h"
#include "model/shell.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

class ShellDefinition : public DefinitionOf<model::Shell> {
 public:
  using DefinitionOf::DefinitionOf;
  const std::vector<const InterfaceDef*>& interfaces() const override;
  std::shared_ptr<EntityObject> owner() const { return entity().shared_from_this(); }
};

std::vector<int64_t>* shell_faces(model::Feature* f) {
  auto* shell = dynamic_cast<model::Shell*>(f);
  return shell ? &shell->faces : nullptr;
}

const InterfaceDef& shell_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksShellDefinition", "Параметры операции оболочки.");
    server::InterfaceBuilder<ShellDefinition> b(d);
    b.method("FaceArray", {}, "Список удаляемых (вскрываемых) граней (Add добавляет грань).",
             [](ShellDefinition& o, Call& c) {
               return c.ref(entity_array_object(o.owner(), EntityKey::Kind::Face, &shell_faces));
             },
             "ksEntityArray");
    b.property(
        "thickness", "Толщина стенки, мм.", [](ShellDefinition& o, Call&) { return Value(o.def().thickness); },
        [](ShellDefinition& o, Call&, const Value& v) {
          o.def().thickness = server::to_double(v);
          o.changed();
        });
    b.property(
        "thinType", "Сторона стенки: True — внутрь тела, False — наружу.",
        [](ShellDefinition& o, Call&) { return Value(o.def().inward); },
        [](ShellDefinition& o, Call&, const Value& v) {
          o.def().inward = server::to_bool(v);
          o.changed();
        });
    return d;
  }();
  return def;
}

const std::vector<const InterfaceDef*>& ShellDefinition::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&shell_definition_interface()};
  return list;
}

std::shared_ptr<HostObject> shell_definition_object(const std::shared_ptr<EntityObject>& entity) {
  static server::FacadeCache<const EntityObject*, ShellDefinition> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<ShellDefinition>(entity); });
}

const DefinitionRegistration definition(model::FeatureKind::Shell, &shell_definition_object);
const server::InterfaceRegistration interface(server::Api::Api5, &shell_definition_interface);

}  // namespace
}  // namespace hostsim::api5
