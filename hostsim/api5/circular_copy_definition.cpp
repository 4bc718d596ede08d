// SPDX-License-Identifier: MIT
// ksCircularCopyDefinition, the definition of a circular pattern (o3d_circularCopy). What the
// parameters mean geometrically is written down in model/pattern.h.
#include "api5/entity.h"
#include "api5/operation_array.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/part_model.h"
#include "model/pattern.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;
using server::ValueArray;

// Gives a client access to a circular pattern: its axis, the number and spacing of the instances,
// and the operations it repeats. The definition object reads and writes the model feature directly
// and reports changes through changed(). The axis is kept as a reference and turned into an entity
// on request, while the operations are exposed as a list bound to the feature.
const InterfaceDef& circular_copy_definition_interface();

using CircularCopyDefinition = DefinitionWith<model::CircularPattern, circular_copy_definition_interface>;

// The cast is unchecked, so this may be given only a CircularPattern; it is passed along with the
// entity of such a definition below. Returning a reference makes additions land in the pattern's
// own list and not in a copy.
std::vector<uint64_t>& circular_operations(model::Feature& f) { return static_cast<model::CircularPattern&>(f).operations; }

const InterfaceDef& circular_copy_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksCircularCopyDefinition",
                   "Параметры массива по концентрической сетке: ось, число экземпляров, угол и копируемые операции.");
    server::InterfaceBuilder<CircularCopyDefinition> b(d);
    b.method("GetAxis", {}, "Ось массива или пусто.",
             [](CircularCopyDefinition& o, Call& c) {
               // With no axis set the client gets an empty reference.
               return c.ref(o.def().axis ? axis_entity(o.doc(), *o.def().axis) : nullptr);
             },
             "ksEntity");
    b.method("GetCopyParamAlongDir", {}, "[ok, count, step, factor, dir]: параметры копирования по кругу.",
             [](CircularCopyDefinition& o, Call&) {
               const auto& p = o.def();
               // After the leading True the values come in the argument order of
               // SetCopyParamAlongDir, so they can be passed back to it unchanged.
               return Value(ValueArray{Value(true), Value(static_cast<int64_t>(p.count)), Value(p.angle),
                                       Value(p.full_span), Value(p.reverse)});
             });
    b.method("GetOperationArray", {}, "Копируемые операции (список с Add).",
             [](CircularCopyDefinition& o, Call& c) {
               // Shares ownership of the entity with the list object and supplies the accessor
               // that finds the operations within the feature.
               return c.ref(operation_array_object(o.entity().shared_from_this(), &circular_operations));
             },
             "ksOperationArray");
    b.method("SetAxis", {"axis"}, "Задаёт ось массива: базовую или конструктивную ось. False, если объект не подходит.",
             [](CircularCopyDefinition& o, Call& c) {
               return set_reference(o, c, &EntityObject::as_axis, errc::kObjectNotFound, o.def().axis);
             });
    b.method("SetCopyParamAlongDir", {"count", "step", "factor", "dir"},
             "Число экземпляров (с исходным), угол, градусы: при factor = True — весь угол, на который "
             "экземпляры расставлены равномерно (360 — по всей окружности), иначе шаг между соседними; "
             "dir = True — в обратную сторону.",
             [](CircularCopyDefinition& o, Call& c) {
               // count includes the original. With count 4, step 30 and factor False the instances
               // stand at 0, 30, 60 and 90 degrees. Leaving out factor and dir means False for
               // both, so a call with two arguments sets a step between neighbours in the forward
               // direction.
               auto& p = o.def();
               p.count = static_cast<long>(c.int_arg(0));
               p.angle = c.double_arg(1);
               p.full_span = c.bool_arg(2, false);
               p.reverse = c.bool_arg(3, false);
               // Reported once, after all four fields are written, so that no reaction to the
               // change sees a mix of old and new parameters.
               o.changed();
               return Value(true);
             });
    return d;
  }();
  return def;
}

const DefinitionRegistration kDefinition(model::FeatureKind::CircularPattern, &cached_definition<CircularCopyDefinition>);
const server::InterfaceRegistration kInterface(server::Api::Api5, &circular_copy_definition_interface);

}  // namespace

}  // namespace hostsim::api5
