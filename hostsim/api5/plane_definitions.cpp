// SPDX-License-Identifier: MIT
// The definitions of construction planes: ksPlaneOffsetDefinition (o3d_planeOffset) and
// ksPlaneAngleDefinition (o3d_planeAngle).
#include "api5/entity.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/angle_plane.h"
#include "model/offset_plane.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Needed before the aliases, which take these functions as template arguments, while the
// definitions below use the aliases in turn.
const InterfaceDef& offset_plane_definition_interface();  // ksPlaneOffsetDefinition
const InterfaceDef& angle_plane_definition_interface();   // ksPlaneAngleDefinition

using OffsetPlaneDefinition = DefinitionWith<model::OffsetPlane, offset_plane_definition_interface>;
using AnglePlaneDefinition = DefinitionWith<model::AnglePlane, angle_plane_definition_interface>;

// One text for both definitions, since each stores its base plane through the same as_plane
// conversion.
const char* kSetPlaneDoc =
    "Задаёт базовую плоскость: базовую плоскость, конструктивную плоскость, эскиз или плоскую грань. False, "
    "если объект не подходит.";

const InterfaceDef& offset_plane_definition_interface() {
  // Built on the first call and then shared: the function returns a reference to this static
  // object, so callers may keep its address.
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksPlaneOffsetDefinition", "Параметры смещённой плоскости.");
    server::InterfaceBuilder<OffsetPlaneDefinition> b(d);
    // The side is a flag of its own, apart from the distance. Changing it leaves offset as it was,
    // so a client may set the two in either order.
    b.property(
        "direction", "Направление смещения: True — по нормали базовой плоскости, False — против неё.",
        [](OffsetPlaneDefinition& o, Call&) { return Value(o.def().direction); },
        [](OffsetPlaneDefinition& o, Call&, const Value& v) {
          o.def().direction = server::to_bool(v);
          o.changed();
        });
    b.method("GetPlane", {}, "Базовая плоскость или пусто.",
             [](OffsetPlaneDefinition& o, Call& c) {
               // The base is empty until SetPlane has stored one, hence the test before the
               // dereference.
               return c.ref(o.def().base ? plane_entity(o.doc(), *o.def().base) : nullptr);
             },
             "ksEntity");
    b.property(
        "offset", "Расстояние от базовой плоскости, мм.", [](OffsetPlaneDefinition& o, Call&) { return Value(o.def().offset); },
        [](OffsetPlaneDefinition& o, Call&, const Value& v) {
          // Stored as given: zero and negative distances are not refused at this point. The change
          // is announced after the write, so whatever reacts to it finds the new value.
          o.def().offset = server::to_double(v);
          o.changed();
        });
    b.method("SetPlane", {"plane"}, kSetPlaneDoc, [](OffsetPlaneDefinition& o, Call& c) {
      // Passes the base member itself as the place to store the reference, with kObjectNotFound as
      // the error code for this setter.
      return set_reference(o, c, &EntityObject::as_plane, errc::kObjectNotFound, o.def().base);
    });
    return d;
  }();
  return def;
}

const InterfaceDef& angle_plane_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksPlaneAngleDefinition",
                   "Параметры плоскости под углом: базовая плоскость, ось в ней (или параллельная ей) и угол.");
    server::InterfaceBuilder<AnglePlaneDefinition> b(d);
    b.property(
        "angle", "Угол поворота от базовой плоскости вокруг оси, градусы.",
        [](AnglePlaneDefinition& o, Call&) { return Value(o.def().angle); },
        [](AnglePlaneDefinition& o, Call&, const Value& v) {
          // Kept in degrees and not brought into one turn, so a client that sets 370 reads 370
          // back.
          o.def().angle = server::to_double(v);
          o.changed();
        });
    b.method("GetAxis", {}, "Ось поворота или пусто.",
             [](AnglePlaneDefinition& o, Call& c) {
               // Axis and base are independent optionals: either may be set first, and each getter
               // answers for its own member alone.
               return c.ref(o.def().axis ? axis_entity(o.doc(), *o.def().axis) : nullptr);
             },
             "ksEntity");
    b.method("GetPlane", {}, "Базовая плоскость или пусто.",
             [](AnglePlaneDefinition& o, Call& c) {
               return c.ref(o.def().base ? plane_entity(o.doc(), *o.def().base) : nullptr);
             },
             "ksEntity");
    b.method("SetAxis", {"axis"}, "Задаёт ось поворота: базовую или конструктивную ось. False, если объект не подходит.",
             [](AnglePlaneDefinition& o, Call& c) {
               // The same helper as for planes, with as_axis and the axis member as the matching
               // pair; mixing the two pairs would put the wrong kind of reference into the
               // definition.
               return set_reference(o, c, &EntityObject::as_axis, errc::kObjectNotFound, o.def().axis);
             });
    b.method("SetPlane", {"plane"}, kSetPlaneDoc, [](AnglePlaneDefinition& o, Call& c) {
      return set_reference(o, c, &EntityObject::as_plane, errc::kObjectNotFound, o.def().base);
    });
    return d;
  }();
  return def;
}

// Each plane type needs two registrations: one ties the feature kind to its definition object, the
// other announces the interface. In the first, the kind has to match the model class named in the
// alias. The objects work through their constructors and are not used by name afterwards.
const DefinitionRegistration kOffsetDefinition(model::FeatureKind::OffsetPlane, &cached_definition<OffsetPlaneDefinition>);
const DefinitionRegistration kAngleDefinition(model::FeatureKind::AnglePlane, &cached_definition<AnglePlaneDefinition>);
const server::InterfaceRegistration kOffsetInterface(server::Api::Api5, &offset_plane_definition_interface);
const server::InterfaceRegistration kAngleInterface(server::Api::Api5, &angle_plane_definition_interface);

}  // namespace
}  // namespace hostsim::api5
