// SPDX-License-Identifier: MIT
// ksShellDefinition: the wall thickness, the side of the wall (thinType) and the open faces of a shell
// (model/shell.h). The thickness stays writable once the shell is built: a new one regenerates the
// model from it.
#include "api5/entity_array.h"
#include "core/constants.h"
#include "model/shell.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

const InterfaceDef& shell_definition_interface();  // ksShellDefinition

using ShellDefinition = DefinitionWith<model::Shell, shell_definition_interface>;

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

const DefinitionRegistration definition(model::FeatureKind::Shell, &cached_definition<ShellDefinition>);
const server::InterfaceRegistration interface(server::Api::Api5, &shell_definition_interface);

}  // namespace
}  // namespace hostsim::api5
