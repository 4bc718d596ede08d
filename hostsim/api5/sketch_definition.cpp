// SPDX-License-Identifier: MIT
// ksSketchDefinition (o3d_sketch): the sketch's plane and its editing. BeginEdit() opens the sketch as
// a 2D document, new or created alike, so a sketch can be drawn, redrawn and read; EndEdit() closes it.
// The features built on a created sketch follow its new contour at the next rebuild.
#include "api5/entity.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/sketch.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

const InterfaceDef& sketch_definition_interface();  // ksSketchDefinition

using SketchDefinition = DefinitionWith<model::Sketch, sketch_definition_interface>;

const InterfaceDef& sketch_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksSketchDefinition", "Параметры эскиза: плоскость и его 2D-объекты.");
    server::InterfaceBuilder<SketchDefinition> b(d);
    b.method("BeginEdit", {},
             "Открывает эскиз для редактирования: 2D-документ, в который рисуют в осях плоскости эскиза.",
             [](SketchDefinition& o, Call& c) {
               auto doc2d = document2d_object(o.owner());
               begin_sketch_edit(doc2d);
               return c.ref(doc2d);
             },
             "ksDocument2D");
    // Each drawing call marks the sketch changed as it draws, so a sketch opened only to be read is not
    // rebuilt, nor is anything built on it.
    b.method("EndEdit", {},
             "Закрывает эскиз после редактирования; если его изменили, построенные по нему операции перестроятся.",
             [](SketchDefinition& o, Call&) {
               o.def().composite.reset();
               end_sketch_edit(document2d_object(o.owner()));
               return Value(true);
             });
    b.method("GetPlane", {}, "Плоскость эскиза или пусто.",
             [](SketchDefinition& o, Call& c) {
               return c.ref(o.def().plane ? plane_entity(o.doc(), *o.def().plane) : nullptr);
             },
             "ksEntity");
    b.method("SetPlane", {"plane"},
             "Задаёт плоскость эскиза: базовую или конструктивную плоскость или плоскую грань (эскиз на грани — в её "
             "собственных осях). False, если объект не подходит.",
             [](SketchDefinition& o, Call& c) {
               return set_reference(o, c, &EntityObject::as_plane, errc::kSketchNeedsPlane, o.def().plane);
             });
    return d;
  }();
  return def;
}

const DefinitionRegistration definition(model::FeatureKind::Sketch, &cached_definition<SketchDefinition>);
const server::InterfaceRegistration interface(server::Api::Api5, &sketch_definition_interface);

}  // namespace
}  // namespace hostsim::api5
