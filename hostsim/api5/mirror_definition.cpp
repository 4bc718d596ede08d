// SPDX-License-Identifier: MIT
// ksMirrorCopyAllDefinition (o3d_mirrorAllOperation, the whole body) and ksMirrorCopyDefinition
// (o3d_mirrorOperation, chosen features): the mirror plane and, for features, the operation array. What
// they build is written down in model/mirror.h.
#include "api5/entity.h"
#include "api5/operation_array.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/mirror.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {

namespace {

using server::Call;
using server::Value;

// Both builders are declared ahead of the aliases because DefinitionWith takes their address as a
// template argument, while their bodies further down need the finished aliases to name the
// builder's type.
const InterfaceDef& mirror_all_definition_interface();
const InterfaceDef& mirror_copy_definition_interface();

using MirrorAllDefinition = DefinitionWith<model::MirrorBody, &mirror_all_definition_interface>;
using MirrorCopyDefinition = DefinitionWith<model::MirrorFeatures, &mirror_copy_definition_interface>;

// The cast is unchecked, so the function may be handed only to an entity whose feature is a
// MirrorFeatures; GetOperationArray below is its one user here. It returns a reference, so ids
// added or cleared through the array land in the feature itself.
std::vector<uint64_t>& mirrored_operations(model::Feature& f) { return static_cast<model::MirrorFeatures&>(f).operations; }

const char* kSetPlaneDoc =
    "Задаёт плоскость отражения: базовую плоскость, конструктивную плоскость, эскиз или плоскую грань. False, "
    "если объект не подходит.";

// SetPlane and GetPlane, the same on both definitions.
template <class D>
void plane_members(server::InterfaceBuilder<D>& b) {
  // The plane is optional until SetPlane has stored one, so it is tested before being
  // dereferenced, and an unset plane answers with an empty reference.
  b.method("GetPlane", {}, "Плоскость отражения или пусто.",
           [](D& o, Call& c) { return c.ref(o.def().plane ? plane_entity(o.doc(), *o.def().plane) : nullptr); },
           "ksEntity");
  b.method("SetPlane", {"plane"}, kSetPlaneDoc, [](D& o, Call& c) {
    // The plane member is passed as the place to store the result, and as_plane is the conversion
    // that goes with it; both have to speak of the same kind of reference.
    return set_reference(o, c, &EntityObject::as_plane, errc::kObjectNotFound, o.def().plane);
  });
}

const InterfaceDef& mirror_all_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksMirrorCopyAllDefinition", "Параметры зеркального отражения всего тела.");
    server::InterfaceBuilder<MirrorAllDefinition> b(d);
    plane_members(b);
    return d;
  }();
  return def;
}

const InterfaceDef& mirror_copy_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksMirrorCopyDefinition",
                   "Параметры зеркального массива: плоскость отражения и отражаемые операции.");
    server::InterfaceBuilder<MirrorCopyDefinition> b(d);
    b.method("GetOperationArray", {}, "Отражаемые операции (список с Add).",
             [](MirrorCopyDefinition& o, Call& c) {
               // The array shares ownership of the entity, so it can outlive this definition
               // object. It gets the accessor rather than the list, and looks the ids up again on
               // each use.
               return c.ref(operation_array_object(o.entity().shared_from_this(), &mirrored_operations));
             },
             "ksOperationArray");
    plane_members(b);
    return d;
  }();
  return def;
}

// These objects are there for their constructors, which run at static initialization. The feature
// kind has to agree with the model class in the alias, because the operation list is reached by an
// unchecked cast.
const DefinitionRegistration kAllDefinition(model::FeatureKind::MirrorBody, &cached_definition<MirrorAllDefinition>);
const DefinitionRegistration kCopyDefinition(model::FeatureKind::MirrorFeatures, &cached_definition<MirrorCopyDefinition>);
const server::InterfaceRegistration kAllInterface(server::Api::Api5, &mirror_all_definition_interface);
const server::InterfaceRegistration kCopyInterface(server::Api::Api5, &mirror_copy_definition_interface);

}  // namespace

}  // namespace hostsim::api5
