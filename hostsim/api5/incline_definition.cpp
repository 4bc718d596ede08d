// SPDX-License-Identifier: MIT
// ksInclineDefinition: the neutral plane, angle, direction and faces of a draft (model/incline.h).
#include "api5/entity_array.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/incline.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Gives access to a draft's angle, direction, neutral plane and faces. Angle and direction are
// written straight into the model::Incline, followed by changed(). The plane is an optional
// reference, set from an entity by SetPlane and turned back into one by GetPlane. The faces are
// edited through a separate array object that reaches the feature's vector by way of
// incline_faces.
const InterfaceDef& incline_definition_interface();
using InclineDefinition = DefinitionWith<model::Incline, &incline_definition_interface>;

// Returns nullptr when f is null or not an Incline, since dynamic_cast fails in both cases. The
// pointer leads into the feature itself and must not be kept beyond its life.
std::vector<int64_t>* incline_faces(model::Feature* f) {
  auto* d = dynamic_cast<model::Incline*>(f);
  return d ? &d->faces : nullptr;
}

const InterfaceDef& incline_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksInclineDefinition", "Параметры операции уклона граней.");
    server::InterfaceBuilder<InclineDefinition> b(d);
    b.property(
        "angle", "Угол уклона, градусы.", [](InclineDefinition& o, Call&) { return Value(o.def().angle); },
        [](InclineDefinition& o, Call&, const Value& v) {
          o.def().angle = server::to_double(v);
          o.changed();
        });
    b.property(
        "direction",
        "Направление уклона: True — деталь сужается вдоль нормали нейтральной плоскости, False — против неё.",
        [](InclineDefinition& o, Call&) { return Value(o.def().direction); },
        [](InclineDefinition& o, Call&, const Value& v) {
          // The flag is stored as it stands and the angle is left alone, so the direction can be
          // turned round without touching the angle.
          o.def().direction = server::to_bool(v);
          o.changed();
        });
    b.method("FaceArray", {}, "Список граней уклона (Add добавляет плоскую грань).",
             [](InclineDefinition& o, Call& c) {
               // The Face kind tells the shared array code which entities this list is about; the
               // fillet's list uses the same function with Edge.
               return c.ref(entity_array_object(o.owner(), EntityKey::Kind::Face, &incline_faces));
             },
             "ksEntityArray");
    b.method("GetPlane", {}, "Нейтральная плоскость или пусто.",
             [](InclineDefinition& o, Call& c) {
               // The plane stays unset until one is assigned, so it is dereferenced only after the
               // test; an unset plane gives an empty reference.
               return c.ref(o.def().plane ? plane_entity(o.doc(), *o.def().plane) : nullptr);
             },
             "ksEntity");
    b.method("SetPlane", {"plane"},
             "Задаёт нейтральную плоскость: базовую, конструктивную плоскость или плоскую грань. False, если объект "
             "не подходит.",
             [](InclineDefinition& o, Call& c) {
               // as_plane is the conversion tried on the argument, so what counts as a plane is
               // decided by the entity and not here. The error code and the target field are what
               // set this call apart from other reference setters.
               return set_reference(o, c, &EntityObject::as_plane, errc::kObjectNotFound, o.def().plane);
             });
    return d;
  }();
  return def;
}

// Links the Incline feature kind to the factory of its definition object; the interface is
// registered separately below.
const DefinitionRegistration definition(model::FeatureKind::Incline, &cached_definition<InclineDefinition>);
const server::InterfaceRegistration interface(server::Api::Api5, &incline_definition_interface);

}  // namespace
}  // namespace hostsim::api5
