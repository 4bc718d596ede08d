// SPDX-License-Identifier: MIT
// A view's symbols (ISymbols2DContainer): axis lines and the linear, diametral, radial and angle
// dimensions, each dimension also offering IDimensionText, the text it shows.
#include "api7/drawing.h"
#include "app/host.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Describes a view's axis lines and dimensions to automation clients, with one interface for each
// kind of item, one for its collection, and a text interface shared by the dimensions. The getters
// go through ItemObject, whose kind and index pick the entry: axis lines have a vector of their
// own, while dimensions are searched for by ItemObject::dimension() in view.cpp. The two functions
// at the end turn an ItemKind into its interfaces, and view.cpp calls them for kinds it has no
// case for.
const model::AxisLine& axis_of(const ItemObject& o) { return o.view().axis_lines.at(o.index()); }

// Adds a read-only number taken from one field of a Dimension. The field comes as a pointer to
// member, so the same lambda serves different coordinates: with &model::Dimension::x1 the getter
// yields dimension().x1. The pointer is captured by value because the getter runs after this
// function has returned.
void dim_number(server::InterfaceBuilder<ItemObject>& b, const char* name, const char* doc,
                double model::Dimension::*field) {
  b.getter(name, doc, [field](ItemObject& o, Call&) { return Value(o.dimension().*field); });
}

const InterfaceDef& axis_line_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IAxisLine", "Осевая линия.");
    server::InterfaceBuilder<ItemObject> b(d);
    b.getter("X1", "X начальной точки, мм.", [](ItemObject& o, Call&) { return Value(axis_of(o).x1); });
    b.getter("Y1", "Y начальной точки, мм.", [](ItemObject& o, Call&) { return Value(axis_of(o).y1); });
    b.getter("X2", "X конечной точки, мм.", [](ItemObject& o, Call&) { return Value(axis_of(o).x2); });
    b.getter("Y2", "Y конечной точки, мм.", [](ItemObject& o, Call&) { return Value(axis_of(o).y2); });
    return d;
  }();
  return def;
}

const InterfaceDef& line_dimension_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "ILineDimension", "Линейный размер; его текст — через IDimensionText.");
    server::InterfaceBuilder<ItemObject> b(d);
    dim_number(b, "X1", "X первой точки привязки, мм.", &model::Dimension::x1);
    dim_number(b, "Y1", "Y первой точки привязки, мм.", &model::Dimension::y1);
    dim_number(b, "X2", "X второй точки привязки, мм.", &model::Dimension::x2);
    dim_number(b, "Y2", "Y второй точки привязки, мм.", &model::Dimension::y2);
    return d;
  }();
  return def;
}

// Diametral and radial dimensions show the same three fields, so their definitions differ only in
// name and description. Radius reads the stored radius for both; it is not doubled for a diametral
// dimension. The result is returned by value, and each caller keeps it in a static of its own.
InterfaceDef make_round_dimension(const char* name, const char* doc) {
  InterfaceDef d(server::Api::Api7, name, doc);
  server::InterfaceBuilder<ItemObject> b(d);
  dim_number(b, "Xc", "X центра окружности, мм.", &model::Dimension::xc);
  dim_number(b, "Yc", "Y центра окружности, мм.", &model::Dimension::yc);
  dim_number(b, "Radius", "Радиус окружности, мм.", &model::Dimension::radius);
  return d;
}

const InterfaceDef& diametral_dimension_interface() {
  static const InterfaceDef def =
      make_round_dimension("IDiametralDimension", "Диаметральный размер; его текст — через IDimensionText.");
  return def;
}
const InterfaceDef& radial_dimension_interface() {
  static const InterfaceDef def =
      make_round_dimension("IRadialDimension", "Радиальный размер; его текст — через IDimensionText.");
  return def;
}
const InterfaceDef& angle_dimension_interface() {
  // No getters are added, so what a client can read of an angle dimension comes from
  // IDimensionText, which ItemObject lists beside this interface.
  static const InterfaceDef def = InterfaceDef(server::Api::Api7, "IAngleDimension",
                                               "Угловой размер; его текст — через IDimensionText.");
  return def;
}

// item_list_def, defined in view.cpp, supplies Count and one accessor. Its third argument is the
// accessor's name and the fourth the interface of the result. Axis lines use the plain name Item;
// the dimension collections name the accessor after the item, as in LineDimension(0).
const InterfaceDef& axis_lines_interface() {
  static const InterfaceDef def = item_list_def("IAxisLines", "Осевые линии вида.", "Item", "IAxisLine");
  return def;
}
const InterfaceDef& line_dimensions_interface() {
  static const InterfaceDef def = item_list_def("ILineDimensions", "Линейные размеры вида.", "LineDimension", "ILineDimension");
  return def;
}
const InterfaceDef& diametral_dimensions_interface() {
  static const InterfaceDef def = item_list_def("IDiametralDimensions", "Диаметральные размеры вида.",
                                            "DiametralDimension", "IDiametralDimension");
  return def;
}
const InterfaceDef& radial_dimensions_interface() {
  static const InterfaceDef def =
      item_list_def("IRadialDimensions", "Радиальные размеры вида.", "RadialDimension", "IRadialDimension");
  return def;
}
const InterfaceDef& angle_dimensions_interface() {
  static const InterfaceDef def =
      item_list_def("IAngleDimensions", "Угловые размеры вида.", "AngleDimension", "IAngleDimension");
  return def;
}

// A text of the dimension, as IText.
Value dim_text(ItemObject& o, Call& c, std::string model::DimensionText::*field) {
  // A new ItemObject is made because the closure below may run after the caller's object is gone;
  // capturing the reference `o` would then leave it dangling. The shared pointer keeps this one
  // alive with the closure.
  auto item = std::make_shared<ItemObject>(o.doc(), o.view_index(), o.kind(), o.index());
  // Each run searches for the dimension again and returns a copy of the string, so the text
  // follows the model. If the dimension no longer exists by then, dimension() throws
  // std::out_of_range.
  return c.ref(std::make_shared<TextObject>(o.doc(), [item, field] { return item->dimension().text.*field; }));
}

// Each collection stands beside its item. The text interface serves all four dimension kinds, so
// it has a single entry.
const server::InterfaceRegistration registrations[] = {
    {server::Api::Api7, &axis_lines_interface},           {server::Api::Api7, &axis_line_interface},
    {server::Api::Api7, &line_dimensions_interface},      {server::Api::Api7, &line_dimension_interface},
    {server::Api::Api7, &diametral_dimensions_interface}, {server::Api::Api7, &diametral_dimension_interface},
    {server::Api::Api7, &radial_dimensions_interface},    {server::Api::Api7, &radial_dimension_interface},
    {server::Api::Api7, &angle_dimensions_interface},     {server::Api::Api7, &angle_dimension_interface},
    {server::Api::Api7, &dimension_text_interface},
};

}  // namespace

// Defined outside the unnamed namespace because view.cpp lists it for the dimension kinds. Texts
// are returned as IText objects that read the model later, while numbers and flags are plain
// values taken at the time of the call.
const InterfaceDef& dimension_text_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IDimensionText", "Текст размера: префикс, знак, номинал, суффикс, отклонения.");
    server::InterfaceBuilder<ItemObject> b(d);
    b.getter("Prefix", "Префикс (текст перед знаком).",
             [](ItemObject& o, Call& c) { return dim_text(o, c, &model::DimensionText::prefix); }, "IText");
    b.getter("Suffix", "Суффикс (текст после номинала).",
             [](ItemObject& o, Call& c) { return dim_text(o, c, &model::DimensionText::suffix); }, "IText");
    // An empty text is passed on as it is. The getter does not put the number in its place, so a
    // client has to read NominalValue itself.
    b.getter("NominalText", "Текст номинала; пустой — показывается NominalValue.",
             [](ItemObject& o, Call& c) { return dim_text(o, c, &model::DimensionText::nominal_text); }, "IText");
    b.getter("NominalValue", "Номинальное значение размера.",
             [](ItemObject& o, Call&) { return Value(o.dimension().text.nominal_value); });
    b.getter("Sign", "Знак перед номиналом: 0 нет, 1 диаметр, 2 квадрат, 3 радиус, 4 резьба.",
             [](ItemObject& o, Call&) { return Value(static_cast<int64_t>(o.dimension().text.sign)); });
    b.getter("DeviationOn", "Отклонения показываются.",
             [](ItemObject& o, Call&) { return Value(o.dimension().text.deviation_on); });
    b.getter("HighDeviationValue", "Верхнее отклонение.",
             [](ItemObject& o, Call&) { return Value(o.dimension().text.high_deviation); });
    b.getter("LowDeviationValue", "Нижнее отклонение.",
             [](ItemObject& o, Call&) { return Value(o.dimension().text.low_deviation); });
    return d;
  }();
  return def;
}

// view.cpp calls this for kinds it has no case for. The default stands for LineDim, but a drawing
// kind such as Circle would land there too, so the caller must sort those out first.
const InterfaceDef& symbol_list_interface(ItemKind kind) {
  switch (kind) {
    case ItemKind::AxisLine: return axis_lines_interface();
    case ItemKind::DiamDim: return diametral_dimensions_interface();
    case ItemKind::RadDim: return radial_dimensions_interface();
    case ItemKind::AngleDim: return angle_dimensions_interface();
    default: return line_dimensions_interface();
  }
}

// Has to stay parallel to symbol_list_interface: RadDim gives IRadialDimensions there and
// IRadialDimension here. A kind handled in just one of them would give a collection whose items
// list a different interface from the one its accessor names.
const InterfaceDef& symbol_item_interface(ItemKind kind) {
  switch (kind) {
    case ItemKind::AxisLine: return axis_line_interface();
    case ItemKind::DiamDim: return diametral_dimension_interface();
    case ItemKind::RadDim: return radial_dimension_interface();
    case ItemKind::AngleDim: return angle_dimension_interface();
    default: return line_dimension_interface();
  }
}

}  // namespace hostsim::api7
