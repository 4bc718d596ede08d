// SPDX-License-Identifier: MIT
// ksChamferDefinition: the size (SetChamferParam, two legs or leg and angle), the tangent-chain flag
// and the edges of a chamfer (model/chamfer.h). The size stays settable once the chamfer is built: a
// new one regenerates the model from it. Besides the call, the size reads and writes as the properties
// distance1, distance2 and angle: each form answers the other's measure as well (the second leg of a
// leg-and-angle chamfer is leg * tan(angle)), and writing distance2 or angle switches to its form.
#include <cmath>

#include "api5/entity_array.h"
#include "core/constants.h"
#include "model/chamfer.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;
using server::ValueArray;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

double second_leg(const model::Chamfer& f) {
  return f.two_legs ? f.leg2_or_angle : f.leg1 * std::tan(f.leg2_or_angle * kDegree);
}
double bevel_angle(const model::Chamfer& f) {
  if (!f.two_legs) return f.leg2_or_angle;
  return f.leg1 > 0.0 ? std::atan2(f.leg2_or_angle, f.leg1) / kDegree : 0.0;
}

const InterfaceDef& chamfer_definition_interface();  // ksChamferDefinition

using ChamferDefinition = DefinitionWith<model::Chamfer, chamfer_definition_interface>;

std::vector<int64_t>* chamfer_edges(model::Feature* f) {
  auto* chamfer = dynamic_cast<model::Chamfer*>(f);
  return chamfer ? &chamfer->edges : nullptr;
}

const InterfaceDef& chamfer_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksChamferDefinition", "Параметры фаски на рёбрах.");
    server::InterfaceBuilder<ChamferDefinition> b(d);
    b.method("array", {}, "Список рёбер фаски (Add добавляет ребро).",
             [](ChamferDefinition& o, Call& c) {
               return c.ref(entity_array_object(o.owner(), EntityKey::Kind::Edge, &chamfer_edges));
             },
             "ksEntityArray");
    b.property(
        "angle", "Угол фаски к грани первого катета, градусы; запись задаёт фаску по катету и углу.",
        [](ChamferDefinition& o, Call&) { return Value(bevel_angle(o.def())); },
        [](ChamferDefinition& o, Call&, const Value& v) {
          o.def().two_legs = false;
          o.def().leg2_or_angle = server::to_double(v);
          o.changed();
        });
    b.property(
        "distance1", "Первый катет, мм.", [](ChamferDefinition& o, Call&) { return Value(o.def().leg1); },
        [](ChamferDefinition& o, Call&, const Value& v) {
          o.def().leg1 = server::to_double(v);
          o.changed();
        });
    b.property(
        "distance2", "Второй катет, мм; запись задаёт фаску по двум катетам.",
        [](ChamferDefinition& o, Call&) { return Value(second_leg(o.def())); },
        [](ChamferDefinition& o, Call&, const Value& v) {
          o.def().two_legs = true;
          o.def().leg2_or_angle = server::to_double(v);
          o.changed();
        });
    b.method("GetChamferParam", {},
             "[ok, twoLegs, distance1, distance2OrAngle]: форма фаски (True — два катета), первый катет, мм, и "
             "второй катет, мм, или угол, градусы.",
             [](ChamferDefinition& o, Call&) {
               const auto& f = o.def();
               return Value(ValueArray{Value(true), Value(f.two_legs), Value(f.leg1), Value(f.leg2_or_angle)});
             });
    b.method("SetChamferParam", {"twoLegs", "distance1", "distance2OrAngle"},
             "Размер фаски: twoLegs = True — по двум катетам distance1 и distance2 (мм); False — по катету "
             "distance1 (мм) и углу (градусы) к грани, на которой лежит катет.",
             [](ChamferDefinition& o, Call& c) {
               auto& f = o.def();
               f.two_legs = c.bool_arg(0);
               f.leg1 = c.double_arg(1);
               f.leg2_or_angle = c.double_arg(2);
               o.changed();
               return Value(true);
             });
    b.property(
        "tangent", "Продолжать фаску по касательным рёбрам.",
        [](ChamferDefinition& o, Call&) { return Value(o.def().tangent); },
        [](ChamferDefinition& o, Call&, const Value& v) {
          o.def().tangent = server::to_bool(v);
          o.changed();
        });
    return d;
  }();
  return def;
}

const DefinitionRegistration definition(model::FeatureKind::Chamfer, &cached_definition<ChamferDefinition>);
const server::InterfaceRegistration interface(server::Api::Api5, &chamfer_definition_interface);

}  // namespace
}  // namespace hostsim::api5
