// SPDX-License-Identifier: MIT
// ksCylindricSpiralDefinition and ksConicSpiralDefinition: the plane, location, start angle, winding,
// build direction, sizes and diameters of a spiral (model/spiral.h).
#include "api5/entity.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/spiral.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Presents model::Spiral through two automation interfaces, one cylindrical and one conic. Both
// share the plane, location, winding and size members; the diameter properties are chosen by type
// code while the description is built. Simple fields go through number(), which pairs a getter
// with a setter that calls changed(), and the plane goes through set_reference. The function is
// declared ahead of the aliases because they need its name and its body needs SpiralDefinition.
InterfaceDef make_interface(int type_code);
using Interfaces = TypedInterfaces<make_interface, k3d::o3d_cylindricSpiral, k3d::o3d_conicSpiral>;
using SpiralDefinition = TypedDefinition<model::Spiral, &Interfaces::of>;

// One helper serves bool, int and double fields, with T deduced from the member pointer. The
// pointer is captured by value because the handlers outlive this call.
template <class T>
void number(server::InterfaceBuilder<SpiralDefinition>& b, const char* name, const char* doc, T model::Spiral::*field) {
  b.property(
      name, doc, [field](SpiralDefinition& o, Call&) { return Value(o.def().*field); },
      [field](SpiralDefinition& o, Call&, const Value& v) {
        // The conversion is picked at compile time from the field's type. An int field drops the
        // fraction, so 1.9 is stored as 1, while a double field keeps it.
        if constexpr (std::is_same_v<T, bool>) o.def().*field = server::to_bool(v);
        else if constexpr (std::is_same_v<T, int>) o.def().*field = static_cast<int>(server::to_double(v));
        else o.def().*field = server::to_double(v);
        o.changed();
      });
}

InterfaceDef make_interface(int type_code) {
  // Any code other than the conic one is treated as cylindrical.
  const bool conic = type_code == k3d::o3d_conicSpiral;
  InterfaceDef d(server::Api::Api5, conic ? "ksConicSpiralDefinition" : "ksCylindricSpiralDefinition",
                 conic ? "Параметры конической спирали." : "Параметры цилиндрической спирали.");
  server::InterfaceBuilder<SpiralDefinition> b(d);
  number(b, "buildDir", "Направление построения: True — по нормали плоскости, False — против неё.",
         &model::Spiral::build_up);
  number(b, "buildMode", "Способ задания: 0 — число витков и шаг, 1 — шаг и высота, 2 — число витков и высота.",
         &model::Spiral::build_mode);
  // Both sets of diameter fields live in the same model::Spiral, and this branch decides which of
  // them a client can reach. The other set keeps the values the model gave it.
  if (conic) {
    // The number is stored as given and its meaning depends on initialDiamType: 10 is a diameter
    // of 10 mm with type 0, but a radius, hence a diameter of 20 mm, with type 1. Changing the
    // type does not convert the stored number.
    number(b, "initialDiam", "Начальный диаметр (радиус при initialDiamType = 1), мм.", &model::Spiral::initial);
    number(b, "initialDiamType", "0 — initialDiam задаёт диаметр, 1 — радиус.", &model::Spiral::initial_type);
    number(b, "terminalDiam", "Конечный диаметр (радиус при terminalDiamType = 1), мм.", &model::Spiral::terminal);
    number(b, "terminalDiamType", "0 — terminalDiam задаёт диаметр, 1 — радиус.", &model::Spiral::terminal_type);
  } else {
    number(b, "diam", "Диаметр (радиус при diamType = 1), мм.", &model::Spiral::diam);
    number(b, "diamType", "0 — diam задаёт диаметр, 1 — радиус.", &model::Spiral::diam_type);
  }
  number(b, "firstAngle", "Угол начала первого витка от локальной оси x плоскости, градусы.",
         &model::Spiral::first_angle);
  // Height, step and turn are stored independently, and buildMode says which two define the
  // spiral. In mode 0, 5 turns with a step of 4 mm describe a height of 20 mm, yet these setters
  // do not write that into height.
  number(b, "height", "Высота спирали, мм.", &model::Spiral::height);
  number(b, "step", "Шаг витков, мм.", &model::Spiral::step);
  number(b, "turn", "Число витков.", &model::Spiral::turns);
  number(b, "turnDir", "Направление навивки: True — правая, False — левая.", &model::Spiral::right_hand);
  b.method("GetPlane", {}, "Плоскость основания или пусто.",
           [](SpiralDefinition& o, Call& c) {
             // The plane is optional, so it is tested before the dereference; an unset one gives a
             // null reference.
             return c.ref(o.def().plane ? plane_entity(o.doc(), *o.def().plane) : nullptr);
           },
           "ksEntity");
  b.method("SetLocation", {"x", "y"}, "Точка оси спирали в координатах плоскости основания, мм.",
           [](SpiralDefinition& o, Call& c) {
             // Both coordinates are written before the single changed() call, so a move counts as
             // one change and is not announced with only x updated.
             o.def().x = c.double_arg(0);
             o.def().y = c.double_arg(1);
             o.changed();
             return Value(true);
           });
  b.method("SetPlane", {"plane"},
           "Задаёт плоскость основания: базовую, конструктивную плоскость или плоскую грань. False, если объект не "
           "подходит.",
           [](SpiralDefinition& o, Call& c) {
             // As_plane converts the argument, and set_reference receives the field to fill, so no
             // write or changed() call appears here.
             return set_reference(o, c, &EntityObject::as_plane, errc::kObjectNotFound, o.def().plane);
           });
  return d;
}

const DefinitionRegistration definition(model::FeatureKind::Spiral, &cached_definition<SpiralDefinition>);
const Interfaces::Registration interfaces;

}  // namespace
}  // namespace hostsim::api5
