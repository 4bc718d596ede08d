// SPDX-License-Identifier: MIT
// The definitions of construction axes: ksAxis2PlanesDefinition (o3d_axis2Planes) and
// ksAxisConefaceDefinition (o3d_axisConeFace).
#include "api5/entity.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/axis_cone_face.h"
#include "model/axis_two_planes.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Publishes two kinds of construction axis, one on the line where two planes meet and one along a
// cylindrical or conical face. A definition object wraps the model feature: getters turn the
// stored references back into entities, and setters check the entity passed in, store a reference
// to it and report the change. Registration at static initialisation ties each feature kind to the
// function that supplies its definition.
const InterfaceDef& axis_two_planes_definition_interface();  // ksAxis2PlanesDefinition
const InterfaceDef& axis_cone_face_definition_interface();   // ksAxisConefaceDefinition

using AxisTwoPlanesDefinition = DefinitionWith<model::AxisTwoPlanes, axis_two_planes_definition_interface>;
using AxisConeFaceDefinition = DefinitionWith<model::AxisConeFace, axis_cone_face_definition_interface>;

// The plane number of SetPlane / GetPlane (1 or 2) as an index, or nullopt.
std::optional<size_t> plane_number(Call& c) {
  // Clients count planes from 1 and the array counts from 0: 1 becomes 0, 2 becomes 1, and 0 or 3
  // gives nullopt.
  int64_t n = c.int_arg(0);
  if (n != 1 && n != 2) return std::nullopt;
  return static_cast<size_t>(n - 1);
}

const InterfaceDef& axis_two_planes_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksAxis2PlanesDefinition", "Параметры оси на пересечении двух плоскостей.");
    server::InterfaceBuilder<AxisTwoPlanesDefinition> b(d);
    b.method("GetPlane", {"number"}, "Плоскость с номером number (1 или 2) или пусто.",
             [](AxisTwoPlanesDefinition& o, Call& c) {
               auto i = plane_number(c);
               // A wrong number and a plane not yet set both answer with an empty reference and
               // record no error here. The number is tested first because it indexes the array.
               if (!i || !o.def().planes[*i]) return c.ref(nullptr);
               return c.ref(plane_entity(o.doc(), *o.def().planes[*i]));
             },
             "ksEntity");
    b.method("SetPlane", {"number", "plane"},
             "Задаёт плоскость с номером number (1 или 2): базовую, конструктивную или плоскую грань. False, "
             "если номер или объект не подходит.",
             [](AxisTwoPlanesDefinition& o, Call& c) {
               auto i = plane_number(c);
               auto e = entity_arg(c, 1);
               // The conditions run left to right: a valid number, an entity, permission for this
               // axis to refer to it, and only then its reading as a plane. If one fails, ref
               // stays empty and the stored plane is kept.
               auto ref = i && e && may_refer(o.entity(), *e) ? e->as_plane() : std::nullopt;
               if (!ref) {
                 // A bad number takes precedence: number 3 gives kBadNumber whatever the object,
                 // while number 1 with an unsuitable object gives kObjectNotFound.
                 c.host().errors().refuse(i ? errc::kObjectNotFound : errc::kBadNumber);
                 return Value(false);
               }
               o.def().planes[*i] = *ref;
               // Called after the new plane is stored, so that whatever reacts to the change sees
               // the new reference.
               o.changed();
               return Value(true);
             });
    return d;
  }();
  return def;
}

const InterfaceDef& axis_cone_face_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksAxisConefaceDefinition", "Параметры оси цилиндрической или конической грани.");
    server::InterfaceBuilder<AxisConeFaceDefinition> b(d);
    b.method("GetFace", {}, "Грань или пусто.",
             [](AxisConeFaceDefinition& o, Call& c) {
               if (!o.def().face) return c.ref(nullptr);
               // The key names a face by its id alone; the base plane slot in the middle is left
               // at 0.
               return c.ref(entity_object(o.doc(), {EntityKey::Kind::Face, 0, *o.def().face}));
             },
             "ksEntity");
    b.method("SetFace", {"face"}, "Задаёт цилиндрическую или коническую грань. False, если объект не грань.",
             [](AxisConeFaceDefinition& o, Call& c) {
               // Hands the shared helper the conversion to try, the error for an unsuitable object
               // and the field to fill.
               return set_reference(o, c, &EntityObject::as_face, errc::kBadFace, o.def().face);
             });
    return d;
  }();
  return def;
}

// The template argument fixes which definition class serves the kind, so it must match the model
// class the feature of that kind really has.
const DefinitionRegistration kTwoPlanesDefinition(model::FeatureKind::AxisTwoPlanes,
                                                  &cached_definition<AxisTwoPlanesDefinition>);
const DefinitionRegistration kConeFaceDefinition(model::FeatureKind::AxisConeFace,
                                                 &cached_definition<AxisConeFaceDefinition>);
const server::InterfaceRegistration kTwoPlanesInterface(server::Api::Api5, &axis_two_planes_definition_interface);
const server::InterfaceRegistration kConeFaceInterface(server::Api::Api5, &axis_cone_face_definition_interface);

}  // namespace
}  // namespace hostsim::api5
