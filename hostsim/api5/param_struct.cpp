// SPDX-License-Identifier: MIT
#include "api5/param_struct.h"

#include <algorithm>

#include "core/constants.h"

namespace hostsim::api5 {

using server::Call;
using server::InterfaceDef;
using server::Value;

// The layout stays out of the header, where Kind is only declared. The table builder fills it by
// position, so reordering the members means reordering that initializer too. The unique_ptr makes
// a Kind movable but not copyable.
struct ParamStructObject::Kind {
  int code;
  const char* iface;
  const char* doc;
  std::vector<std::pair<const char*, const char*>> fields;  // name, description
  // Held by pointer so that its address survives the moves the table makes as it grows; offered
  // and the type library list both keep that address.
  std::unique_ptr<InterfaceDef> def;
  std::vector<const InterfaceDef*> offered;  // {def}
};

namespace {

// The kinds the host fills or reads, with their fields in the host's order.
std::vector<ParamStructObject::Kind>& kinds() {
  // Built once and not altered afterwards. Every structure object keeps a reference to its Kind,
  // so adding or removing an entry later could leave live objects dangling.
  static std::vector<ParamStructObject::Kind> all = [] {
    std::vector<ParamStructObject::Kind> k;
    auto add = [&](int code, const char* iface, const char* doc, std::vector<std::pair<const char*, const char*>> fields) {
      // The interface and the offered list start empty and are filled by the second loop, once all
      // the kinds are in the table.
      k.push_back({code, iface, doc, std::move(fields), nullptr, {}});
    };
    // Shared by the kinds that carry a line style. Like every field it is stored as a double,
    // although its values are whole numbers.
    const std::pair<const char*, const char*> style{"style", "Стиль линии: 1 основная, 2 тонкая, 3 осевая."};
    add(k2d::ko_MathPointParam, "ksMathPointParam", "Параметры математической точки.",
        {{"x", "Координата X, мм."}, {"y", "Координата Y, мм."}});
    add(k2d::ko_LineSegParam, "ksLineSegParam", "Параметры отрезка.",
        {{"x1", "X начала, мм."}, {"y1", "Y начала, мм."}, {"x2", "X конца, мм."}, {"y2", "Y конца, мм."}, style});
    add(k2d::ko_ArcByAngleParam, "ksArcByAngleParam", "Параметры дуги по центру, радиусу и углам.",
        {{"xc", "X центра, мм."},
         {"yc", "Y центра, мм."},
         {"rad", "Радиус, мм."},
         {"ang1", "Угол начала, градусы."},
         {"ang2", "Угол конца, градусы."},
         {"dir", "Направление: 1 против часовой стрелки, -1 по часовой."},
         style});
    add(k2d::ko_RectParam, "ksRectangleParam", "Параметры прямоугольника.",
        {{"x", "X угла, мм."},
         {"y", "Y угла, мм."},
         {"ang", "Угол наклона стороны width к оси X, градусы."},
         {"height", "Высота, мм."},
         {"width", "Ширина, мм."},
         style});
    add(k2d::ko_CircleParam, "ksCircleParam", "Параметры окружности.",
        {{"xc", "X центра, мм."}, {"yc", "Y центра, мм."}, {"rad", "Радиус, мм."}, style});
    add(k2d::ko_EllipseParam, "ksEllipseParam", "Параметры эллипса.",
        {{"xc", "X центра, мм."},
         {"yc", "Y центра, мм."},
         {"A", "Полуось вдоль направления angle, мм."},
         {"B", "Вторая полуось, мм."},
         {"angle", "Угол первой полуоси к оси X, градусы."},
         style});
    add(k2d::ko_BezierPointParam, "ksBezierPointParam", "Точка кривой Безье и её касательные.",
        {{"x", "X точки, мм."},
         {"y", "Y точки, мм."},
         {"x1", "X входящей касательной, мм."},
         {"y1", "Y входящей касательной, мм."},
         {"x2", "X исходящей касательной, мм."},
         {"y2", "Y исходящей касательной, мм."}});
    // The count and the describe flag are doubles here as well, so code that reads them has to
    // convert them itself.
    add(k2d::ko_RegularPolygonParam, "ksRegularPolygonParam", "Параметры правильного многоугольника.",
        {{"count", "Число вершин."},
         {"ang", "Угол первой вершины (при describe — середины первой стороны), градусы."},
         {"describe", "Многоугольник описан вокруг окружности radius (иначе вписан в неё)."},
         {"radius", "Радиус окружности, мм."},
         {"xc", "X центра, мм."},
         {"yc", "Y центра, мм."},
         style});
    add(k2d::ko_NurbsPointParam, "ksNurbsPointParam", "Управляющая точка NURBS-кривой.",
        {{"x", "X точки, мм."}, {"y", "Y точки, мм."}, {"weight", "Вес точки."}});
    // One pass gives every kind its properties and Init, so a new kind needs only a row above.
    for (auto& kind : k) {
      kind.def = std::make_unique<InterfaceDef>(server::Api::Api5, kind.iface, kind.doc);
      server::InterfaceBuilder<ParamStructObject> b(*kind.def);
      for (const auto& [name, doc] : kind.fields) {
        // Each accessor owns a copy of the name and finds the position when called, so it does not
        // depend on the loop's binding.
        std::string field = name;
        b.property(
            name, doc, [field](ParamStructObject& o, Call&) { return Value(o.get(field)); },
            [field](ParamStructObject& o, Call&, const Value& v) { o.set(field, server::to_double(v)); });
      }
      b.method("Init", {}, "Обнуляет все поля структуры.", [](ParamStructObject& o, Call&) {
        o.reset();
        return Value(true);
      });
      // Must follow the creation of def, since it stores the raw pointer that interfaces() hands
      // out.
      kind.offered = {kind.def.get()};
    }
    return k;
  }();
  return all;
}

// Exact, case-sensitive search; the result is also the index into an object's values_. For
// ksRectangleParam "height" gives 3, and an unknown name gives -1.
ptrdiff_t field_index(const ParamStructObject::Kind& k, const std::string& name) {
  for (size_t i = 0; i < k.fields.size(); ++i)
    if (name == k.fields[i].first) return static_cast<ptrdiff_t>(i);
  return -1;
}

}  // namespace

// One value per field, in the table's order, all zero from the start, so a new object is in the
// same state as after Init.
ParamStructObject::ParamStructObject(const Kind& kind) : kind_(kind), values_(kind.fields.size(), 0.0) {}

const std::vector<const InterfaceDef*>& ParamStructObject::interfaces() const { return kind_.offered; }

void ParamStructObject::reset() { std::fill(values_.begin(), values_.end(), 0.0); }

// Lets a call tell which kind it was given, because param_struct_arg accepts them all.
int ParamStructObject::code() const { return kind_.code; }

double ParamStructObject::get(const std::string& name) const {
  ptrdiff_t i = field_index(kind_, name);
  // An unknown name cannot be told from a field that holds 0.
  return i < 0 ? 0.0 : values_[static_cast<size_t>(i)];
}

void ParamStructObject::set(const std::string& name, double v) {
  ptrdiff_t i = field_index(kind_, name);
  // An unknown name is ignored without an error, and the value is stored without a range check.
  if (i >= 0) values_[static_cast<size_t>(i)] = v;
}

std::shared_ptr<ParamStructObject> new_param_struct(int64_t code) {
  // The code is compared at 64 bits, so a large number from a client is not cut down to one that
  // happens to match. The new object refers to the entry in the static table, which outlives it.
  for (const auto& k : kinds())
    if (k.code == code) return std::make_shared<ParamStructObject>(k);
  return nullptr;
}

std::shared_ptr<ParamStructObject> param_struct_arg(Call& c, size_t i) {
  // An object of another class gives nullptr, just as a null one does. The kind is not checked
  // here.
  return std::dynamic_pointer_cast<ParamStructObject>(c.object_arg(i));
}

const std::vector<const InterfaceDef*>& param_struct_interfaces() {
  static const std::vector<const InterfaceDef*> list = [] {
    std::vector<const InterfaceDef*> out;
    // These pointers stay valid because the table is not changed once built.
    for (const auto& k : kinds()) out.push_back(k.def.get());
    return out;
  }();
  return list;
}

}  // namespace hostsim::api5
