// SPDX-License-Identifier: MIT
// ksThreadDefinition, the definition of a cosmetic thread (o3d_thread): its face, nominal diameter,
// pitch and length, all readable and writable on a created thread as well, so the thread can be edited
// in place and regenerates with the model. What the values mean is written down in model/thread.h.
#include "api5/api5.h"
#include "api5/entity.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/build_context.h"
#include "model/part_model.h"
#include "model/thread.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

const InterfaceDef& thread_definition_interface();

class ThreadDefinition : public DefinitionWith<model::Thread, thread_definition_interface> {
 public:
  using DefinitionWith::DefinitionWith;

  // The nominal diameter on the body the thread stands on (for a new thread, the part's body now);
  // 0 while it cannot be told.
  double nominal_diameter() const {
    model::PartModel& part = entity().part();
    part.regenerate();
    ptrdiff_t at = entity().created() ? part.index_of(def().id()) : static_cast<ptrdiff_t>(part.features().size());
    if (at < 0) return 0.0;
    return def().nominal_diameter(model::BuildContext(part, static_cast<size_t>(at))).value_or(0.0);
  }
};

// A number property of the definition: reads the field, writes it and marks the thread changed.
template <double model::Thread::*Field>
void number_property(server::InterfaceBuilder<ThreadDefinition>& b, const char* name, const char* doc) {
  b.property(
      name, doc, [](ThreadDefinition& o, Call&) { return Value(o.def().*Field); },
      [](ThreadDefinition& o, Call&, const Value& v) {
        o.def().*Field = server::to_double(v);
        o.changed();
      });
}

template <bool model::Thread::*Field>
void flag_property(server::InterfaceBuilder<ThreadDefinition>& b, const char* name, const char* doc) {
  b.property(
      name, doc, [](ThreadDefinition& o, Call&) { return Value(o.def().*Field); },
      [](ThreadDefinition& o, Call&, const Value& v) {
        o.def().*Field = server::to_bool(v);
        o.changed();
      });
}

const InterfaceDef& thread_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksThreadDefinition",
                   "Параметры условного изображения резьбы на цилиндрической грани (геометрию тела не меняет).");
    server::InterfaceBuilder<ThreadDefinition> b(d);
    flag_property<&model::Thread::all_length>(b, "allLength", "Резьба на всю длину грани.");
    flag_property<&model::Thread::auto_diameter>(
        b, "autoDefinDr", "Номинальный диаметр определяется по грани (иначе берётся dr).");
    b.property(
        "dr",
        "Номинальный диаметр резьбы, мм: при autoDefinDr — по грани (у вала — её диаметр, у отверстия — "
        "метрический размер по ISO 261 с шагом p, под резьбу которого оно просверлено, если такой есть, иначе "
        "диаметр отверстия), иначе заданный; 0, пока грань не задана или не цилиндрическая.",
        [](ThreadDefinition& o, Call&) {
          return Value(o.def().auto_diameter ? o.nominal_diameter() : o.def().diameter);
        },
        [](ThreadDefinition& o, Call&, const Value& v) {
          o.def().diameter = server::to_double(v);
          o.changed();
        });
    number_property<&model::Thread::length>(b, "length", "Длина резьбы, мм (когда allLength = False).");
    number_property<&model::Thread::pitch>(b, "p", "Шаг резьбы, мм.");
    b.method("GetBaseObject", {}, "Цилиндрическая грань резьбы или пусто.",
             [](ThreadDefinition& o, Call& c) {
               if (!o.def().face) return c.ref(nullptr);
               return c.ref(entity_object(o.doc(), {EntityKey::Kind::Face, 0, *o.def().face}));
             },
             "ksEntity");
    b.method("SetBaseObject", {"face"},
             "Задаёт цилиндрическую грань резьбы. False, если объект не грань этой детали; грань другого вида "
             "отклоняется при построении.",
             [](ThreadDefinition& o, Call& c) {
               return set_reference(o, c, &EntityObject::as_face, errc::kBadFace, o.def().face);
             });
    return d;
  }();
  return def;
}

const DefinitionRegistration definition_registration(model::FeatureKind::Thread, &cached_definition<ThreadDefinition>);
const server::InterfaceRegistration interface_registration(server::Api::Api5, thread_definition_interface);

}  // namespace
}  // namespace hostsim::api5
