// SPDX-License-Identifier: MIT
// IViewsAndLayersManager, IViews and IView, and a view's drawing objects (IDrawingContainer): line
// segments, circles, arcs, rectangles and texts, each kind a collection with its own item accessor.
#include <cmath>
#include <numbers>

#include "api7/drawing.h"
#include "app/host.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Takes automation clients through a drawing: from the manager to the views, from a view to
// collections of one kind of object, and from a collection to single items. Collections and items
// are identified by document, view index and ItemKind, items also by an index, and they read the
// model when called. The kind picks the interfaces an object lists, the vector to count and the
// entry to read. Axis lines and dimensions are described in symbols.cpp, but counting and finding
// them is done here.
class ManagerObject : public DrawingPart {
 public:
  using DrawingPart::DrawingPart;
  const std::vector<const InterfaceDef*>& interfaces() const override;
};

class ViewsObject : public DrawingPart {
 public:
  using DrawingPart::DrawingPart;
  const std::vector<const InterfaceDef*>& interfaces() const override;
};

// One object answers three interfaces: the view's own properties, its drawn objects and its
// symbols. All three definitions are therefore built on ViewObject, and a client can move between
// them without fetching the view again.
class ViewObject : public ViewPart {
 public:
  using ViewPart::ViewPart;
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&view_interface(), &drawing_container_interface(),
                                                       &symbols_container_interface()};
    return list;
  }
};

const InterfaceDef& manager_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IViewsAndLayersManager", "Виды и слои графического документа.");
    server::InterfaceBuilder<ManagerObject> b(d);
    b.getter("Views", "Виды документа.",
             [](ManagerObject& o, Call& c) { return c.ref(std::make_shared<ViewsObject>(o.doc())); }, "IViews");
    return d;
  }();
  return def;
}

const InterfaceDef& views_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IViews", "Коллекция видов графического документа, в порядке их создания.");
    server::InterfaceBuilder<ViewsObject> b(d);
    b.getter("Count", "Число видов.",
             [](ViewsObject& o, Call&) { return Value(static_cast<int64_t>(o.drawing().views.size())); });
    b.method("Item", {"Index"}, "Вид с номером Index в коллекции (с нуля) или пусто.",
             [](ViewsObject& o, Call& c) {
               int64_t i = c.int_arg(0);
               // Index is the position in the vector, not the view's Number. With two views, 0 and
               // 1 give a view, while 2 and -1 give an empty value. The sign is tested before the
               // cast below, which would turn -1 into a huge index.
               if (i < 0 || i >= static_cast<int64_t>(o.drawing().views.size())) return Value();
               return c.ref(std::make_shared<ViewObject>(o.doc(), static_cast<size_t>(i)));
             },
             "IView");
    return d;
  }();
  return def;
}

const std::vector<const InterfaceDef*>& ManagerObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&manager_interface()};
  return list;
}
const std::vector<const InterfaceDef*>& ViewsObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&views_interface()};
  return list;
}

// A numeric property of the item shown by an ItemObject of one kind.
template <class Item>
using ItemRead = std::function<double(const Item&)>;

// Declared without a general body, so a type that has no specialization below breaks the build
// instead of reading a wrong vector. The type alone selects the vector and the object's kind is
// not consulted: an interface built with DrawCircle must be listed only for items of kind Circle.
// at() throws if the index is past the end.
template <class Item>
const Item& item_of(const ItemObject& o);
template <>
const model::DrawSegment& item_of(const ItemObject& o) { return o.view().segments.at(o.index()); }
template <>
const model::DrawCircle& item_of(const ItemObject& o) { return o.view().circles.at(o.index()); }
template <>
const model::DrawArc& item_of(const ItemObject& o) { return o.view().arcs.at(o.index()); }
template <>
const model::DrawRectangle& item_of(const ItemObject& o) { return o.view().rectangles.at(o.index()); }
template <>
const model::DrawText& item_of(const ItemObject& o) { return o.view().texts.at(o.index()); }

// Adds a getter that finds the item and applies `read` to it. Callers have to write the type, as
// in number<S>(...), because it cannot be deduced from a lambda passed as a std::function. `read`
// is captured by value since the getter outlives this call.
template <class Item>
void number(server::InterfaceBuilder<ItemObject>& b, const char* name, const char* doc, ItemRead<Item> read) {
  b.getter(name, doc, [read](ItemObject& o, Call&) { return Value(read(item_of<Item>(o))); });
}

// For item types that have a style field. Nothing in the arguments names the type, so callers
// spell it out as style<S>(b). The number is passed on unchanged, including those that refer to
// the document's own styles.
template <class Item>
void style(server::InterfaceBuilder<ItemObject>& b) {
  b.getter("Style",
           "Стиль линии: 1 основная, 2 тонкая, 3 осевая, 4 штриховая, 5 утолщённая, 6 для линии обрыва; "
           "другие номера — стили документа.",
           [](ItemObject& o, Call&) { return Value(static_cast<int64_t>(item_of<Item>(o).style)); });
}

// Arc angles are stored in degrees, while std::cos and std::sin take radians: 180 becomes pi and
// 90 about 1.5708.
double deg(double a) { return a * std::numbers::pi / 180.0; }

const InterfaceDef& segment_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "ILineSegment", "Отрезок.");
    server::InterfaceBuilder<ItemObject> b(d);
    using S = model::DrawSegment;
    style<S>(b);
    number<S>(b, "X1", "X начальной точки, мм.", [](const S& s) { return s.x1; });
    number<S>(b, "Y1", "Y начальной точки, мм.", [](const S& s) { return s.y1; });
    number<S>(b, "X2", "X конечной точки, мм.", [](const S& s) { return s.x2; });
    number<S>(b, "Y2", "Y конечной точки, мм.", [](const S& s) { return s.y2; });
    // Derived from the end points on each read: from (1, 2) to (4, 6) it is hypot(3, 4) = 5. The
    // view's scale is not applied.
    number<S>(b, "Length", "Длина отрезка, мм.", [](const S& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); });
    return d;
  }();
  return def;
}

const InterfaceDef& circle_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "ICircle", "Окружность.");
    server::InterfaceBuilder<ItemObject> b(d);
    using C = model::DrawCircle;
    style<C>(b);
    number<C>(b, "Xc", "X центра, мм.", [](const C& c) { return c.xc; });
    number<C>(b, "Yc", "Y центра, мм.", [](const C& c) { return c.yc; });
    number<C>(b, "Radius", "Радиус, мм.", [](const C& c) { return c.radius; });
    return d;
  }();
  return def;
}

const InterfaceDef& arc_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IArc", "Дуга окружности, против часовой стрелки от Angle1 до Angle2.");
    server::InterfaceBuilder<ItemObject> b(d);
    using A = model::DrawArc;
    style<A>(b);
    number<A>(b, "Xc", "X центра, мм.", [](const A& a) { return a.xc; });
    number<A>(b, "Yc", "Y центра, мм.", [](const A& a) { return a.yc; });
    number<A>(b, "Radius", "Радиус, мм.", [](const A& a) { return a.radius; });
    number<A>(b, "Angle1", "Угол начальной точки, градусы.", [](const A& a) { return a.angle1; });
    number<A>(b, "Angle2", "Угол конечной точки, градусы.", [](const A& a) { return a.angle2; });
    // The end points are worked out from the centre, radius and angles, so they cannot disagree
    // with them. With centre (10, 20), radius 5 and Angle1 = 90, X1 is 10 + 5 * 0 = 10 and Y1 is
    // 20 + 5 * 1 = 25, apart from rounding.
    number<A>(b, "X1", "X начальной точки, мм.", [](const A& a) { return a.xc + a.radius * std::cos(deg(a.angle1)); });
    number<A>(b, "Y1", "Y начальной точки, мм.", [](const A& a) { return a.yc + a.radius * std::sin(deg(a.angle1)); });
    // The same formula with the second angle: for that arc and Angle2 = 180, X2 is 10 - 5 = 5 and
    // Y2 is 20.
    number<A>(b, "X2", "X конечной точки, мм.", [](const A& a) { return a.xc + a.radius * std::cos(deg(a.angle2)); });
    number<A>(b, "Y2", "Y конечной точки, мм.", [](const A& a) { return a.yc + a.radius * std::sin(deg(a.angle2)); });
    return d;
  }();
  return def;
}

const InterfaceDef& rectangle_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IRectangle", "Прямоугольник со сторонами вдоль осей.");
    server::InterfaceBuilder<ItemObject> b(d);
    using R = model::DrawRectangle;
    style<R>(b);
    // One corner and the two sizes are given; a client gets the opposite corner by adding them. X
    // = 10 with Width = 30 puts the right side at 40.
    number<R>(b, "X", "X левого нижнего угла, мм.", [](const R& r) { return r.x; });
    number<R>(b, "Y", "Y левого нижнего угла, мм.", [](const R& r) { return r.y; });
    number<R>(b, "Width", "Ширина, мм.", [](const R& r) { return r.width; });
    number<R>(b, "Height", "Высота, мм.", [](const R& r) { return r.height; });
    return d;
  }();
  return def;
}

// Gives the position only. The string comes from IText, which ItemObject::interfaces() adds for
// this kind and whose Str getter has a branch for ItemObject.
const InterfaceDef& drawing_text_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IDrawingText", "Текст на виде; его строка — через IText.");
    server::InterfaceBuilder<ItemObject> b(d);
    using T = model::DrawText;
    number<T>(b, "X", "X точки привязки, мм.", [](const T& t) { return t.x; });
    number<T>(b, "Y", "Y точки привязки, мм.", [](const T& t) { return t.y; });
    return d;
  }();
  return def;
}

const InterfaceDef& segments_interface() {
  static const InterfaceDef def = item_list_def("ILineSegments", "Отрезки вида.", "LineSegment", "ILineSegment");
  return def;
}
const InterfaceDef& circles_interface() {
  static const InterfaceDef def = item_list_def("ICircles", "Окружности вида.", "Circle", "ICircle");
  return def;
}
const InterfaceDef& arcs_interface() {
  static const InterfaceDef def = item_list_def("IArcs", "Дуги вида.", "Arc", "IArc");
  return def;
}
const InterfaceDef& rectangles_interface() {
  static const InterfaceDef def = item_list_def("IRectangles", "Прямоугольники вида.", "Rectangle", "IRectangle");
  return def;
}
const InterfaceDef& drawing_texts_interface() {
  static const InterfaceDef def = item_list_def("IDrawingTexts", "Тексты вида.", "DrawingText", "IDrawingText");
  return def;
}

// The collection is given the view's index and a kind, not a pointer to the view or a copy of its
// items. A view with no items of that kind still yields a collection, with Count 0.
Value list_ref(ViewPart& o, Call& c, ItemKind kind) {
  return c.ref(std::make_shared<ItemListObject>(o.doc(), o.view_index(), kind));
}

// Covers the interfaces defined in this file. Those of axis lines and dimensions are registered in
// symbols.cpp, and IText in layout.cpp.
const server::InterfaceRegistration registrations[] = {
    {server::Api::Api7, &manager_interface},      {server::Api::Api7, &views_interface},
    {server::Api::Api7, &view_interface},         {server::Api::Api7, &drawing_container_interface},
    {server::Api::Api7, &symbols_container_interface},
    {server::Api::Api7, &segments_interface},     {server::Api::Api7, &segment_interface},
    {server::Api::Api7, &circles_interface},      {server::Api::Api7, &circle_interface},
    {server::Api::Api7, &arcs_interface},         {server::Api::Api7, &arc_interface},
    {server::Api::Api7, &rectangles_interface},   {server::Api::Api7, &rectangle_interface},
    {server::Api::Api7, &drawing_texts_interface}, {server::Api::Api7, &drawing_text_interface},
};

}  // namespace

const InterfaceDef& view_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IView", "Вид графического документа.");
    server::InterfaceBuilder<ViewObject> b(d);
    b.getter("Number", "Номер вида (0 — системный вид).",
             [](ViewObject& o, Call&) { return Value(static_cast<int64_t>(o.view().number)); });
    b.getter("Name", "Имя вида.", [](ViewObject& o, Call&) { return Value(o.view().name); });
    b.getter("Scale", "Масштаб вида.", [](ViewObject& o, Call&) { return Value(o.view().scale); });
    b.getter("X", "X точки привязки вида на листе, мм.", [](ViewObject& o, Call&) { return Value(o.view().x); });
    b.getter("Y", "Y точки привязки вида на листе, мм.", [](ViewObject& o, Call&) { return Value(o.view().y); });
    return d;
  }();
  return def;
}

// Each getter differs only in the ItemKind it passes. The interface name given last describes the
// result to clients, so it has to agree with what item_list_interface returns for that kind:
// Segment goes with ILineSegments.
const InterfaceDef& drawing_container_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IDrawingContainer", "Графические объекты вида.");
    server::InterfaceBuilder<ViewObject> b(d);
    b.getter("LineSegments", "Отрезки.", [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::Segment); },
             "ILineSegments");
    b.getter("Circles", "Окружности.", [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::Circle); },
             "ICircles");
    b.getter("Arcs", "Дуги.", [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::Arc); }, "IArcs");
    b.getter("Rectangles", "Прямоугольники.",
             [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::Rectangle); }, "IRectangles");
    b.getter("DrawingTexts", "Тексты.", [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::Text); },
             "IDrawingTexts");
    return d;
  }();
  return def;
}

// Works like the drawing container, though the model stores these differently: axis lines have a
// vector of their own, while the four dimension kinds share one and are told apart by the kind
// passed here.
const InterfaceDef& symbols_container_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "ISymbols2DContainer", "Обозначения вида: осевые линии и размеры.");
    server::InterfaceBuilder<ViewObject> b(d);
    b.getter("AxisLines", "Осевые линии.", [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::AxisLine); },
             "IAxisLines");
    b.getter("LineDimensions", "Линейные размеры.",
             [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::LineDim); }, "ILineDimensions");
    b.getter("DiametralDimensions", "Диаметральные размеры.",
             [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::DiamDim); }, "IDiametralDimensions");
    b.getter("RadialDimensions", "Радиальные размеры.",
             [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::RadDim); }, "IRadialDimensions");
    b.getter("AngleDimensions", "Угловые размеры.",
             [](ViewObject& o, Call& c) { return list_ref(o, c, ItemKind::AngleDim); }, "IAngleDimensions");
    return d;
  }();
  return def;
}

// Marks the kinds that live together in the view's dimensions vector. ItemObject::interfaces()
// uses it to decide who offers IDimensionText, so a new dimension kind has to be added both here
// and in dimension_kind.
bool is_dimension(ItemKind kind) {
  return kind == ItemKind::LineDim || kind == ItemKind::DiamDim || kind == ItemKind::RadDim ||
         kind == ItemKind::AngleDim;
}

// Has a meaning for the four dimension kinds only. The default is the answer for LineDim, but
// Circle or Text would come out as Linear as well, so callers must rule such kinds out first;
// item_count does so with its earlier cases.
model::DimensionKind dimension_kind(ItemKind kind) {
  switch (kind) {
    case ItemKind::DiamDim: return model::DimensionKind::Diametral;
    case ItemKind::RadDim: return model::DimensionKind::Radial;
    case ItemKind::AngleDim: return model::DimensionKind::Angle;
    default: return model::DimensionKind::Linear;
  }
}

size_t item_count(const model::DrawingView& v, ItemKind kind) {
  switch (kind) {
    case ItemKind::Segment: return v.segments.size();
    case ItemKind::Circle: return v.circles.size();
    case ItemKind::Arc: return v.arcs.size();
    case ItemKind::Rectangle: return v.rectangles.size();
    case ItemKind::Text: return v.texts.size();
    case ItemKind::AxisLine: return v.axis_lines.size();
    default: {
      size_t n = 0;
      // The comparison adds 1 for a match and 0 otherwise. If the vector holds Linear, Radial,
      // Linear, the count is 2 for LineDim, 1 for RadDim and 0 for DiamDim.
      for (const auto& d : v.dimensions) n += d.kind == dimension_kind(kind);
      return n;
    }
  }
}

size_t ItemListObject::count() const { return item_count(view(), kind_); }

const std::vector<const InterfaceDef*>& ItemListObject::interfaces() const {
  // interfaces() returns a reference, so the lists must outlive the call. They are built for all
  // kinds at once, on first use, and not changed afterwards.
  static const auto lists = [] {
    std::vector<std::vector<const InterfaceDef*>> l;
    // Relies on the ItemKind values running from 0 without gaps and on AngleDim being the last. A
    // kind placed after it would get no list, and the unchecked lists[...] below would read past
    // the end.
    for (int k = 0; k <= static_cast<int>(ItemKind::AngleDim); ++k)
      l.push_back({&item_list_interface(static_cast<ItemKind>(k))});
    return l;
  }();
  return lists[static_cast<size_t>(kind_)];
}

// The place in the outer vector is the numeric value of the kind, as for the collections above, so
// the loop must add exactly one list per kind, in order.
const std::vector<const InterfaceDef*>& ItemObject::interfaces() const {
  static const auto lists = [] {
    std::vector<std::vector<const InterfaceDef*>> l;
    for (int k = 0; k <= static_cast<int>(ItemKind::AngleDim); ++k) {
      auto kind = static_cast<ItemKind>(k);
      // The item's own interface comes first and the shared ones follow. Segment gets ILineSegment
      // alone, Text gets IDrawingText and IText, and RadDim gets IRadialDimension and
      // IDimensionText.
      std::vector<const InterfaceDef*> one{&item_interface(kind)};
      if (kind == ItemKind::Text) one.push_back(&text_interface());
      // The getters of IDimensionText call dimension(), which searches only the dimensions vector,
      // so other kinds must not list it.
      if (is_dimension(kind)) one.push_back(&dimension_text_interface());
      l.push_back(std::move(one));
    }
    return l;
  }();
  return lists[static_cast<size_t>(kind_)];
}

bool ItemObject::disconnected() const {
  // The order matters: if the base class already reports a disconnection, view() is not read.
  // Otherwise the index is compared with the present count, so the item with index 2 is
  // disconnected once only two remain. Removing an earlier item does not disconnect this object;
  // it then shows the item that moved to its index.
  return ViewPart::disconnected() || index_ >= item_count(view(), kind_);
}

// Finds the dimension numbered index_ among those of this object's kind, not in the whole vector.
// The result refers into the model, so it should be used at once and not kept across changes to
// the vector.
model::Dimension& ItemObject::dimension() const {
  // Counts the matches passed so far. The kind is tested first, so n grows only on a match, and
  // the old value is compared. With Linear, Radial, Linear and index_ 1 for LineDim, the first
  // Linear compares 0 and makes n 1, Radial is skipped, and the second Linear compares 1 and is
  // returned.
  size_t n = 0;
  for (auto& d : view().dimensions)
    if (d.kind == dimension_kind(kind_) && n++ == index_) return d;
  // Reached when the view has too few dimensions of this kind, a state in which disconnected()
  // answers true.
  throw std::out_of_range("dimension");
}

// Builds the definition of a collection for any kind. The lambdas take the kind from the object
// they are called on, so the collections differ only in their names and texts. Callers keep the
// returned value in a static.
InterfaceDef item_list_def(const char* name, const char* doc, const char* accessor, const char* item) {
  InterfaceDef d(server::Api::Api7, name, doc);
  server::InterfaceBuilder<ItemListObject> b(d);
  b.getter("Count", "Число объектов.", [](ItemListObject& o, Call&) { return Value(static_cast<int64_t>(o.count())); });
  b.method(accessor, {"Index"}, "Объект с номером Index (с нуля) или пусто.",
           [](ItemListObject& o, Call& c) { return item_ref(o, c, c.int_arg(0)); }, item);
  return d;
}

// The index counts items of the list's own kind. If a view has three dimensions and two are
// linear, the linear list accepts 0 and 1, and 2 gives an empty value. The new object stores the
// index only; its data is read later.
Value item_ref(ItemListObject& list, Call& c, int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(list.count())) return Value();
  return c.ref(std::make_shared<ItemObject>(list.doc(), list.view_index(), list.kind(), static_cast<size_t>(i)));
}

// Kinds without a case go on to symbols.cpp, where the default is the linear dimensions. A new
// drawing kind therefore needs a case here, in item_interface and in item_count, or it would be
// presented and counted as a linear dimension.
const InterfaceDef& item_list_interface(ItemKind kind) {
  switch (kind) {
    case ItemKind::Segment: return segments_interface();
    case ItemKind::Circle: return circles_interface();
    case ItemKind::Arc: return arcs_interface();
    case ItemKind::Rectangle: return rectangles_interface();
    case ItemKind::Text: return drawing_texts_interface();
    default: return symbol_list_interface(kind);
  }
}

// Must pair with item_list_interface: what a collection's accessor names as its result has to be
// the interface returned here for the same kind, as ICircles goes with ICircle.
const InterfaceDef& item_interface(ItemKind kind) {
  switch (kind) {
    case ItemKind::Segment: return segment_interface();
    case ItemKind::Circle: return circle_interface();
    case ItemKind::Arc: return arc_interface();
    case ItemKind::Rectangle: return rectangle_interface();
    case ItemKind::Text: return drawing_text_interface();
    default: return symbol_item_interface(kind);
  }
}

std::shared_ptr<HostObject> views_manager_object(const std::shared_ptr<model::Document>& doc) {
  // Documents without a drawing get no manager. The views collection calls drawing() with no test
  // of its own, so this check has to come before any of these objects is made.
  if (!model::drawing_of(doc)) return nullptr;
  return std::make_shared<ManagerObject>(doc);
}

}  // namespace hostsim::api7
