// SPDX-License-Identifier: MIT
// The definitions of revolutions: ksBaseRotatedDefinition, ksBossRotatedDefinition and
// ksCutRotatedDefinition. What the sides and direction types mean geometrically is written down in
// model/revolution.h.
#include "api5/entity.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/revolution.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;
using server::ValueArray;

// Presents one feature class, model::Revolution, through three automation interfaces that differ
// here only in name and description. This declaration has to precede the aliases: Interfaces takes
// the function as a template argument and RotatedDefinition is built on Interfaces, while the
// function's body needs RotatedDefinition for its handlers. The handlers work on the feature
// through def(), and those that write a field themselves then call changed(). The static objects
// at the end connect the definition and its interfaces to the registries during static
// initialization.
InterfaceDef make_interface(int type_code);

using Interfaces = TypedInterfaces<make_interface, k3d::o3d_baseRotated, k3d::o3d_bossRotated, k3d::o3d_cutRotated>;
using RotatedDefinition = TypedDefinition<model::Revolution, &Interfaces::of>;

InterfaceDef make_interface(int type_code) {
  // Only the base and boss codes are tested, and any other code takes the cut texts. A further
  // code in Interfaces would need its own branch here and in the doc choice below.
  const char* name = type_code == k3d::o3d_baseRotated   ? "ksBaseRotatedDefinition"
                     : type_code == k3d::o3d_bossRotated ? "ksBossRotatedDefinition"
                                                         : "ksCutRotatedDefinition";
  const char* doc = type_code == k3d::o3d_baseRotated   ? "Параметры базовой операции вращения."
                    : type_code == k3d::o3d_bossRotated ? "Параметры приклеивания вращением."
                                                        : "Параметры вырезания вращением.";
  InterfaceDef d(server::Api::Api5, name, doc);
  server::InterfaceBuilder<RotatedDefinition> b(d);
  b.property(
      "directionType",
      "Направление: dtNormal (0) — сторона 1, dtReverse (1) — сторона 2, dtBoth (2) — сторона 1 в одну сторону и "
      "сторона 2 в другую, dtMiddlePlane (3) — симметрично, по (угол 1 + угол 2) / 2 в каждую сторону.",
      [](RotatedDefinition& o, Call&) { return Value(o.def().direction); },
      [](RotatedDefinition& o, Call&, const Value& v) {
        // The field is written first and changed() called after it, so whatever reacts to the
        // change finds the new direction.
        o.def().direction = static_cast<int>(server::to_int(v));
        o.changed();
      });
  b.method("GetSideParam", {"side1"}, "[ok, angle]: угол стороны 1 (True) или 2, градусы.",
           [](RotatedDefinition& o, Call& c) {
             // Side 1 is kept in angles[0] and side 2 in angles[1], so True selects index 0. With
             // angles {90, 30}, GetSideParam(False) returns [true, 30].
             return Value(ValueArray{Value(true), Value(o.def().angles[c.bool_arg(0) ? 0 : 1])});
           });
  b.method("GetSketch", {}, "Эскиз операции или пусто.",
           [](RotatedDefinition& o, Call& c) {
             // The sketch reference is optional, and an unset one must be answered before the
             // dereference below.
             if (!o.def().sketch) return c.ref(nullptr);
             // The feature stores the sketch's id and not an object, so the entity is obtained
             // from the document by a key made of that id.
             return c.ref(entity_object(o.doc(), {EntityKey::Kind::Feature, 0, static_cast<int64_t>(*o.def().sketch)}));
           },
           "ksEntity");
  b.method("SetSideParam", {"side1", "angle"},
           "Угол поворота стороны 1 (side1 = True; вправо вокруг осевой линии эскиза, от её начала к концу) или "
           "стороны 2 (в обратную сторону), градусы.",
           [](RotatedDefinition& o, Call& c) {
             // Uses the same index rule as GetSideParam and touches one side only:
             // SetSideParam(True, 90) sets angles[0] and leaves angles[1] as it was. Setting both
             // sides takes two calls.
             o.def().angles[c.bool_arg(0) ? 0 : 1] = c.double_arg(1);
             o.changed();
             return Value(true);
           });
  b.method("SetSketch", {"sketch"},
           "Задаёт эскиз операции: замкнутый контур и одна осевая линия (стиль 3). False, если объект не "
           "построенный эскиз этой детали.",
           [](RotatedDefinition& o, Call& c) {
             // The field itself is handed to set_reference, with as_sketch to convert the argument
             // and the error code for a refusal. The handler writes nothing itself, and its result
             // is the one set_reference returns.
             return set_reference(o, c, &EntityObject::as_sketch, errc::kSketchDefinition, o.def().sketch);
           });
  b.property(
      "toroidShapeType", "Форма тела из незамкнутого контура: тор (True) или сфероид; замкнутого контура не касается.",
      [](RotatedDefinition& o, Call&) { return Value(o.def().toroid); },
      [](RotatedDefinition& o, Call&, const Value& v) {
        o.def().toroid = server::to_bool(v);
        o.changed();
      });
  return d;
}

// A single registration for the feature kind covers the base, boss and cut forms, since all three
// are model::Revolution.
const DefinitionRegistration definition(model::FeatureKind::Revolution, &cached_definition<RotatedDefinition>);
const Interfaces::Registration interfaces;

}  // namespace
}  // namespace hostsim::api5
