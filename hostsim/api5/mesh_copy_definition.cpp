// SPDX-License-Identifier: MIT
// ksMeshCopyDefinition, the definition of a linear pattern along one or two axes (o3d_meshCopy). What
// the parameters mean geometrically is written down in model/pattern.h.
#include "api5/entity.h"
#include "api5/operation_array.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/pattern.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {

namespace {

using server::Call;
using server::Value;
using server::ValueArray;

// Exposes a linear pattern with up to two directions and a list of operations to copy. The API
// numbers the directions 1 and 2, while the model keeps them in directions[0] and directions[1];
// small helpers taking that index serve the paired axis and reverse members. The scalar parameters
// of a direction are read and written together as a group. The copied operations are edited
// through a separate array object that works on the feature's own vector.
const InterfaceDef& mesh_copy_definition_interface();

using MeshCopyDefinition = DefinitionWith<model::LinearPattern, mesh_copy_definition_interface>;

// The cast is unchecked, so f must be a LinearPattern; here the function is handed out only
// together with this definition's own entity. The returned reference points into the feature and
// is valid only as long as it.
std::vector<uint64_t>& mesh_operations(model::Feature& f) { return static_cast<model::LinearPattern&>(f).operations; }

// direction is the zero-based index: 0 for SetAxis1, 1 for SetAxis2. The helper fills the axis
// field of that direction alone, leaving its step, count and reverse flag as they were.
Value set_axis(MeshCopyDefinition& o, Call& c, size_t direction) {
  return set_reference(o, c, &EntityObject::as_axis, errc::kObjectNotFound, o.def().directions[direction].axis);
}

// An axis that was never set gives an empty reference; the optional is tested before it is
// dereferenced.
Value get_axis(MeshCopyDefinition& o, Call& c, size_t direction) {
  const auto& axis = o.def().directions[direction].axis;
  return c.ref(axis ? axis_entity(o.doc(), *axis) : nullptr);
}

// Shared by inverce1 and inverce2, so that both store the flag and report the change in the same
// order.
void set_reverse(MeshCopyDefinition& o, size_t direction, const Value& v) {
  o.def().directions[direction].reverse = server::to_bool(v);
  o.changed();
}

const InterfaceDef& mesh_copy_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksMeshCopyDefinition",
                   "Параметры массива по сетке: одно или два направления вдоль осей и копируемые операции.");
    server::InterfaceBuilder<MeshCopyDefinition> b(d);
    b.method("GetAxis1", {}, "Ось первого направления или пусто.",
             [](MeshCopyDefinition& o, Call& c) { return get_axis(o, c, 0); }, "ksEntity");
    b.method("GetAxis2", {}, "Ось второго направления или пусто.",
             [](MeshCopyDefinition& o, Call& c) { return get_axis(o, c, 1); }, "ksEntity");
    b.method("GetCopyParamAlongAxis", {"firstAxis"},
             "[ok, angle, count, step, factor]: параметры первого (firstAxis = True) или второго направления.",
             [](MeshCopyDefinition& o, Call& c) {
               // True selects the first direction at index 0, False the second at index 1.
               // SetCopyParamAlongAxis must use the same mapping, or values would be read back
               // from the wrong direction.
               const auto& p = o.def().directions[c.bool_arg(0) ? 0 : 1];
               // The flag is constant because reading cannot fail, and count is widened to the
               // 64-bit integer that Value is given elsewhere. The order matches the setter's
               // arguments after firstAxis.
               return Value(ValueArray{Value(true), Value(p.angle), Value(static_cast<int64_t>(p.count)), Value(p.step),
                                       Value(p.factor)});
             });
    b.property(
        "inverce1", "Первое направление против направления его оси.",
        [](MeshCopyDefinition& o, Call&) { return Value(o.def().directions[0].reverse); },
        [](MeshCopyDefinition& o, Call&, const Value& v) { set_reverse(o, 0, v); });
    b.property(
        "inverce2", "Второе направление против направления его оси.",
        [](MeshCopyDefinition& o, Call&) { return Value(o.def().directions[1].reverse); },
        [](MeshCopyDefinition& o, Call&, const Value& v) { set_reverse(o, 1, v); });
    b.method("OperationArray", {}, "Копируемые операции (список с Add).",
             [](MeshCopyDefinition& o, Call& c) {
               // Passes shared ownership of the entity, so the array object can outlive this
               // definition object without losing the feature it edits.
               return c.ref(operation_array_object(o.entity().shared_from_this(), &mesh_operations));
             },
             "ksOperationArray");
    b.method("SetAxis1", {"axis"}, "Задаёт ось первого направления. False, если объект не подходит.",
             [](MeshCopyDefinition& o, Call& c) { return set_axis(o, c, 0); });
    b.method("SetAxis2", {"axis"}, "Задаёт ось второго направления. False, если объект не подходит.",
             [](MeshCopyDefinition& o, Call& c) { return set_axis(o, c, 1); });
    b.method("SetCopyParamAlongAxis", {"firstAxis", "angle", "count", "step", "factor"},
             "Параметры первого (firstAxis = True) или второго направления: angle — угол направления, "
             "градусы (хранится; направление задаёт ось); count — число экземпляров (с исходным); step — шаг, "
             "мм, при factor = True — вся длина ряда.",
             [](MeshCopyDefinition& o, Call& c) {
               // Taken by reference, so the assignments below go straight into the model. The axis
               // and the reverse flag of the direction are not among them and keep their values.
               auto& p = o.def().directions[c.bool_arg(0) ? 0 : 1];
               // The angle may be left out or passed empty, and both become 0. For a call with
               // firstAxis alone the size is 1, so `1 > 1` is false and args()[1] is not read.
               p.angle = c.args().size() > 1 && !c.args()[1].is_empty() ? c.double_arg(1) : 0.0;
               p.count = static_cast<long>(c.int_arg(2));
               // The step is stored as given, whatever factor says; nothing is divided by count
               // here. Code that reads step must therefore look at factor to know whether it is
               // one interval or the length of the whole row.
               p.step = c.double_arg(3);
               p.factor = c.bool_arg(4, false);
               // Called once after all four values are stored, so the model is never told of a
               // mixture of old and new parameters.
               o.changed();
               return Value(true);
             });
    return d;
  }();
  return def;
}

// Links the LinearPattern feature kind to the factory of this definition; the constant below
// registers its interface with API5.
const DefinitionRegistration kDefinition(model::FeatureKind::LinearPattern, &cached_definition<MeshCopyDefinition>);
const server::InterfaceRegistration kInterface(server::Api::Api5, &mesh_copy_definition_interface);

}  // namespace

}  // namespace hostsim::api5
