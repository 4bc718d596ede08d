// SPDX-License-Identifier: MIT
// The definitions of extrusions: ksBaseExtrusionDefinition, ksBossExtrusionDefinition and
// ksCutExtrusionDefinition (which adds `cut`). What the sides and direction types mean geometrically
// is written down in model/extrusion.h.
#include "api5/entity.h"
#include "api5/thin_wall.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/extrusion.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;
using server::ValueArray;

// Describes the three extrusion definitions with one builder function, since they differ only in
// name, description and the extra `cut` property. The type code picks the variant, and handlers of
// all three work on the same model::Extrusion through o.def(). Readers return its fields directly;
// the property setters and SetSideParam write the fields first and then call changed(), so
// whatever that call sets off finds the new values in place. Sketch references are kept as feature
// ids and turned back into entity objects on reading.
InterfaceDef make_interface(int type_code);

using Interfaces = TypedInterfaces<make_interface, k3d::o3d_baseExtrusion, k3d::o3d_bossExtrusion, k3d::o3d_cutExtrusion>;
using ExtrusionDefinition = TypedDefinition<model::Extrusion, &Interfaces::of>;

// The last branch of both conditional chains is the fallback, while `cut` below is tied to the
// exact cut code. A further type code in the Interfaces list would therefore need its own name and
// description here, or it would take those of the cut extrusion.
InterfaceDef make_interface(int type_code) {
  const char* name = type_code == k3d::o3d_baseExtrusion   ? "ksBaseExtrusionDefinition"
                     : type_code == k3d::o3d_bossExtrusion ? "ksBossExtrusionDefinition"
                                                           : "ksCutExtrusionDefinition";
  const char* doc = type_code == k3d::o3d_baseExtrusion   ? "Параметры базовой операции выдавливания."
                    : type_code == k3d::o3d_bossExtrusion ? "Параметры приклеивания выдавливанием."
                                                          : "Параметры вырезания выдавливанием.";
  InterfaceDef d(server::Api::Api5, name, doc);
  server::InterfaceBuilder<ExtrusionDefinition> b(d);
  // The field exists in the model for every extrusion, but only the cut interface exposes it;
  // clients of a base or boss extrusion get no property for it here.
  if (type_code == k3d::o3d_cutExtrusion)
    b.property(
        "cut", "Вычитать выдавленное из тела (хост строит только вычитание).",
        [](ExtrusionDefinition& o, Call&) { return Value(o.def().cut); },
        [](ExtrusionDefinition& o, Call&, const Value& v) {
          o.def().cut = server::to_bool(v);
          o.changed();
        });
  b.property(
      "directionType",
      "Направление: dtNormal (0) — сторона 1, dtReverse (1) — сторона 2, dtBoth (2) — обе стороны, "
      "dtMiddlePlane (3) — симметрично на всю глубину стороны 1.",
      [](ExtrusionDefinition& o, Call&) { return Value(o.def().direction); },
      [](ExtrusionDefinition& o, Call&, const Value& v) {
        o.def().direction = static_cast<int>(server::to_int(v));
        o.changed();
      });
  b.method("GetSideParam", {"side1"}, "[ok, type, depth, draftValue, draftOutward]: параметры стороны 1 (True) или 2.",
           [](ExtrusionDefinition& o, Call& c) {
             // sides is zero-based while the API speaks of side 1 and side 2: True gives sides[0],
             // False gives sides[1]. SetSideParam uses the same mapping, and the two must stay in
             // step.
             const auto& s = o.def().sides[c.bool_arg(0) ? 0 : 1];
             // Reading has no failure case, so the leading flag is constant; it keeps the
             // success-flag-first layout of the array.
             return Value(ValueArray{Value(true), Value(s.end_type), Value(s.depth), Value(s.draft_deg), Value(s.draft_outward)});
           });
  b.method("GetSketch", {}, "Эскиз операции или пусто.",
           [](ExtrusionDefinition& o, Call& c) {
             // The sketch may be unset, so it is tested before being dereferenced for the entity
             // key.
             if (!o.def().sketch) return c.ref(nullptr);
             return c.ref(entity_object(o.doc(), {EntityKey::Kind::Feature, 0, static_cast<int64_t>(*o.def().sketch)}));
           },
           "ksEntity");
  b.method("GetThinParam", {}, "[thin, thinType, normalThickness, reverseThickness]: параметры тонкой стенки.",
           [](ExtrusionDefinition& o, Call&) {
             const auto& t = o.def().thin;
             return Value(ValueArray{Value(t.on), Value(t.type), Value(t.normal), Value(t.reverse)});
           });
  b.method("SetSideParam", {"side1", "type", "depth", "draftValue", "draftOutward"},
           "Параметры стороны 1 (side1 = True) или 2: type — etBlind (0, на глубину depth, мм) или etThroughAll "
           "(1, через всё); draftValue — уклон стенок, градусы; draftOutward — уклон наружу.",
           [](ExtrusionDefinition& o, Call& c) {
             auto& s = o.def().sides[c.bool_arg(0) ? 0 : 1];
             s.end_type = static_cast<int>(c.int_arg(1, k3d::etBlind));
             s.depth = c.double_arg(2);
             // An omitted draftValue and one passed as empty both mean 0 degrees. With the
             // arguments (True, 0, 10) the size is 3, so `3 > 3` is false and args()[3] is never
             // touched; the size test must stay first.
             s.draft_deg = c.args().size() > 3 && !c.args()[3].is_empty() ? c.double_arg(3) : 0.0;
             s.draft_outward = c.bool_arg(4, false);
             // Reported once after all four fields are set, so a half-updated side is never
             // announced.
             o.changed();
             return Value(true);
           });
  b.method("SetSketch", {"sketch"}, "Задаёт эскиз операции. False, если объект не построенный эскиз этой детали.",
           [](ExtrusionDefinition& o, Call& c) {
             // The shared helper gets the conversion to try on the argument, the error code for
             // this definition and the field to fill; its result goes straight back to the client.
             return set_reference(o, c, &EntityObject::as_sketch, errc::kSketchDefinition, o.def().sketch);
           });
  thin_wall_method(b,
                   "Тонкая стенка: thin — включить; thinType — сторона стенки (dtNormal — снаружи контура, "
                   "dtReverse — внутри, dtBoth — с обеих сторон, dtMiddlePlane — симметрично); толщины, мм.");
  return d;
}

// One feature kind covers all three type codes; which interface an object shows is decided by
// Interfaces::of.
const DefinitionRegistration definition(model::FeatureKind::Extrusion, &cached_definition<ExtrusionDefinition>);
const Interfaces::Registration interfaces;

}  // namespace
}  // namespace hostsim::api5
