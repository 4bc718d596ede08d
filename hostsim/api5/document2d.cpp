// SPDX-License-Identifier: MIT
// ksDocument2D as a sketch opened for editing (ksSketchDefinition.BeginEdit): the 2D calls that draw
// into the sketch in its plane's axes, read its objects back and delete them, and ksIterator, which
// walks the objects of the sketch open for editing. The host keeps one sketch open at a time, from
// BeginEdit to EndEdit; the iterator works on that one.
//
// Each drawing call answers the new object's reference (0 when it draws nothing: a size not above 0,
// a degenerate arc, a composite with too few points), and leaves errc::kBadNumber for the refusals.
// A composite curve is opened by ksBezier / ksNurbs, takes its points by ksBezierPoint /
// ksNurbsPoint and is finished by ksEndObj, which answers its reference.
//
// A drawing or fragment document (KompasObject.ActiveDocument2D) is a ksDocument2D as well; it is
// written as a raster picture of its sheet and refuses the drawing calls (errc::kInvalidOperation).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "api5/api5.h"
#include "api5/entity.h"
#include "api5/param_struct.h"
#include "api5/raster_format_param.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "core/model_space.h"
#include "model/part_model.h"
#include "model/sketch.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using geometry::Point2;
using server::Call;
using server::Value;

// The turn of a figure drawn at an angle (a rectangle, an ellipse, a polygon), degrees; 0 for the others.
double angle_of(const model::SketchShape& shape) {
  if (auto* r = std::get_if<model::SketchRectangle>(&shape)) return r->angle_deg;
  if (auto* p = std::get_if<model::SketchPolygon>(&shape)) return p->angle_deg;
  if (auto* e = std::get_if<geometry::Ellipse2>(&shape)) return e->angle_deg;
  return 0.0;
}

// Whether `shape` may be drawn: false, with the refusal left in the error state, for a coordinate or a
// size outside the model space (errc::kOutsideModelSpace) or an angle that is no number (errc::kBadNumber).
bool drawable(Call& c, const model::SketchShape& shape) {
  for (double v : model::shape_lengths(shape))
    if (!in_model_space(v)) {
      c.host().errors().refuse(errc::kOutsideModelSpace);
      return false;
    }
  if (!std::isfinite(angle_of(shape))) {
    c.host().errors().refuse(errc::kBadNumber);
    return false;
  }
  return true;
}

// Either a sketch open for drawing or a drawing (fragment) document of the host; the drawing calls
// answer only the first, the raster export only the second.
class Document2DObject : public HostObject {
 public:
  explicit Document2DObject(std::shared_ptr<EntityObject> entity) : entity_(std::move(entity)) {}
  explicit Document2DObject(std::shared_ptr<model::Document> drawing) : drawing_(std::move(drawing)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&document2d_interface()};
    return list;
  }
  bool disconnected() const override {
    if (drawing_) return drawing_->closed();
    return entity_->disconnected() || !dynamic_cast<model::Sketch*>(entity_->feature());
  }
  bool is_sketch() const { return entity_ != nullptr; }
  const std::shared_ptr<model::Document>& drawing() const { return drawing_; }
  model::Sketch& sketch() const { return *static_cast<model::Sketch*>(entity_->feature()); }
  // Adds an object; its reference. 0 for one that is not drawable (the refusal is left).
  int64_t add(Call& c, model::SketchShape shape, int64_t style) {
    if (!drawable(c, shape)) return 0;
    int64_t ref = sketch().add(std::move(shape), static_cast<int>(style));
    entity_->changed();
    return ref;
  }
  void changed() { entity_->changed(); }

 private:
  std::shared_ptr<EntityObject> entity_;
  std::shared_ptr<model::Document> drawing_;
};

// A drawing call on a drawing document rather than a sketch: the host draws only into sketches here.
template <class F>
auto on_sketch(F fn) {
  return [fn](Document2DObject& o, Call& c) {
    if (!o.is_sketch()) {
      c.host().errors().refuse(errc::kInvalidOperation);
      return Value(0);
    }
    return fn(o, c);
  };
}

// The sketch open for editing, from BeginEdit to EndEdit.
std::shared_ptr<Document2DObject>& open_sketch() {
  static std::shared_ptr<Document2DObject> current;
  return current;
}

// An answer of 0 for a drawing call that draws nothing.
Value refused(Call& c) {
  c.host().errors().refuse(errc::kBadNumber);
  return Value(0);
}

Point2 polar(Point2 c, double r, double deg) {
  double a = deg * M_PI / 180.0;
  return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

// The arc of a centre, radius and two angles run counter-clockwise (direction 1) or clockwise (-1),
// as three points: equal angles give the full circle.
geometry::Arc2 arc_by_angles(Point2 c, double r, double a1, double a2, bool ccw) {
  // Within one turn first: adding 360 to an angle of 1e20 changes nothing, and the sweep below would
  // never end.
  a1 = std::fmod(a1, 360.0), a2 = std::fmod(a2, 360.0);
  if (ccw) {
    while (a2 <= a1 + 1e-9) a2 += 360.0;
    while (a2 - a1 > 360.0 + 1e-9) a2 -= 360.0;
  } else {
    while (a2 >= a1 - 1e-9) a2 -= 360.0;
    while (a1 - a2 > 360.0 + 1e-9) a2 += 360.0;
  }
  geometry::Arc2 arc{polar(c, r, a1), polar(c, r, (a1 + a2) / 2), polar(c, r, a2)};
  if (std::fabs(std::fabs(a2 - a1) - 360.0) < 1e-9) arc.b = arc.a;
  return arc;
}

struct CircleOf3 {
  Point2 c;
  double r;
  double a1, a2;  // degrees
  int dir;        // 1 counter-clockwise, -1 clockwise
};
// The circle an arc of three points lies on; nullopt for three points on a line.
std::optional<CircleOf3> circle_of(const geometry::Arc2& arc) {
  Point2 a = arc.a, m = arc.m, b = arc.b;
  if (std::hypot(a.x - b.x, a.y - b.y) <= 1e-9) {  // the full circle through a and m
    Point2 c{(a.x + m.x) / 2, (a.y + m.y) / 2};
    double ang = std::atan2(a.y - c.y, a.x - c.x) * 180.0 / M_PI;
    return CircleOf3{c, std::hypot(a.x - c.x, a.y - c.y), ang, ang, 1};
  }
  double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
  if (std::fabs(d) < 1e-12) return std::nullopt;
  double a2 = a.x * a.x + a.y * a.y, m2 = m.x * m.x + m.y * m.y, b2 = b.x * b.x + b.y * b.y;
  Point2 c{(a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d,
           (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d};
  double cross = (m.x - a.x) * (b.y - m.y) - (m.y - a.y) * (b.x - m.x);
  return CircleOf3{c, std::hypot(a.x - c.x, a.y - c.y), std::atan2(a.y - c.y, a.x - c.x) * 180.0 / M_PI,
                   std::atan2(b.y - c.y, b.x - c.x) * 180.0 / M_PI, cross > 0 ? 1 : -1};
}

// Fills `p` with what the object is, when `p` is of the kind that describes it; false otherwise.
bool fill(const model::SketchObject& o, ParamStructObject& p) {
  p.set("style", o.style);
  if (auto* s = std::get_if<geometry::Segment2>(&o.shape); s && p.code() == k2d::ko_LineSegParam) {
    p.set("x1", s->a.x), p.set("y1", s->a.y), p.set("x2", s->b.x), p.set("y2", s->b.y);
    return true;
  }
  if (auto* s = std::get_if<geometry::Circle2>(&o.shape); s && p.code() == k2d::ko_CircleParam) {
    p.set("xc", s->c.x), p.set("yc", s->c.y), p.set("rad", s->r);
    return true;
  }
  if (auto* s = std::get_if<geometry::Arc2>(&o.shape); s && p.code() == k2d::ko_ArcByAngleParam) {
    auto c = circle_of(*s);
    if (!c) return false;
    p.set("xc", c->c.x), p.set("yc", c->c.y), p.set("rad", c->r), p.set("ang1", c->a1), p.set("ang2", c->a2);
    p.set("dir", c->dir);
    return true;
  }
  if (auto* s = std::get_if<model::SketchRectangle>(&o.shape); s && p.code() == k2d::ko_RectParam) {
    p.set("x", s->corner.x), p.set("y", s->corner.y), p.set("width", s->width), p.set("height", s->height);
    p.set("ang", s->angle_deg);
    return true;
  }
  if (auto* s = std::get_if<geometry::Ellipse2>(&o.shape); s && p.code() == k2d::ko_EllipseParam) {
    p.set("xc", s->c.x), p.set("yc", s->c.y), p.set("A", s->a), p.set("B", s->b), p.set("angle", s->angle_deg);
    return true;
  }
  if (auto* s = std::get_if<model::SketchPolygon>(&o.shape); s && p.code() == k2d::ko_RegularPolygonParam) {
    p.set("xc", s->centre.x), p.set("yc", s->centre.y), p.set("radius", s->radius), p.set("ang", s->angle_deg);
    p.set("count", s->count), p.set("describe", s->describe ? 1 : 0);
    return true;
  }
  return false;
}

// ksIterator: the references of the open sketch's objects, taken when the iterator is created.
class IteratorObject : public HostObject {
 public:
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&iterator_interface()};
    return list;
  }
  std::vector<int64_t> refs;
  size_t pos = kBeforeFirst;
  static constexpr size_t kBeforeFirst = static_cast<size_t>(-1);
};

}  // namespace

const InterfaceDef& document2d_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksDocument2D",
                   "Графический документ (API5); эскиз, открытый для редактирования: координаты — в осях "
                   "плоскости эскиза, мм; style — стиль линии (1 основная, 2 тонкая, 3 осевая).");
    server::InterfaceBuilder<Document2DObject> b(d);
    b.method("ksArcBy3Points", {"x1", "y1", "x2", "y2", "x3", "y3", "style"},
             "Дуга от первой точки через вторую к третьей; при совпадении первой и третьей — окружность через "
             "первую и вторую. Ссылка на дугу или 0.",
             on_sketch([](Document2DObject& o, Call& c) {
               geometry::Arc2 arc{{c.double_arg(0), c.double_arg(1)}, {c.double_arg(2), c.double_arg(3)},
                                  {c.double_arg(4), c.double_arg(5)}};
               if (!drawable(c, arc)) return Value(0);
               auto circle = circle_of(arc);
               if (!circle || !(circle->r > 1e-9)) return refused(c);
               return Value(o.add(c, arc, c.int_arg(6, 1)));
             }));
    b.method("ksArcByAngle", {"xc", "yc", "rad", "f1", "f2", "direction", "style"},
             "Дуга по центру, радиусу и углам f1 → f2 (градусы); direction 1 — против часовой стрелки, -1 — по "
             "часовой. Ссылка на дугу или 0.",
             on_sketch([](Document2DObject& o, Call& c) {
               double r = c.double_arg(2);
               if (!(r > 0) || !std::isfinite(r) || !std::isfinite(c.double_arg(3)) || !std::isfinite(c.double_arg(4)))
                 return refused(c);
               auto arc = arc_by_angles({c.double_arg(0), c.double_arg(1)}, r, c.double_arg(3), c.double_arg(4),
                                        c.int_arg(5, 1) >= 0);
               return Value(o.add(c, arc, c.int_arg(6, 1)));
             }));
    b.method("ksBezier", {"closed", "style"},
             "Начинает кривую Безье (closed = 1 — замкнутую); точки — ksBezierPoint, завершение — ksEndObj.",
             on_sketch([](Document2DObject& o, Call& c) {
               o.sketch().composite =
                   model::Sketch::Composite{geometry::Spline2{{}, {}, c.int_arg(0) != 0}, static_cast<int>(c.int_arg(1, 1))};
               return Value(1);
             }));
    b.method("ksBezierPoint", {"par"}, "Добавляет точку ksBezierPointParam к начатой кривой Безье.",
             on_sketch([](Document2DObject& o, Call& c) {
               auto p = param_struct_arg(c, 0);
               auto* spline = o.sketch().composite ? std::get_if<geometry::Spline2>(&o.sketch().composite->shape) : nullptr;
               if (!p || !spline || p->code() != k2d::ko_BezierPointParam) return refused(c);
               spline->points.push_back({p->get("x"), p->get("y")});
               spline->handles.push_back({p->get("x2"), p->get("y2")});
               return Value(1);
             }));
    b.method("ksCircle", {"xc", "yc", "rad", "style"}, "Окружность. Ссылка на неё или 0.",
             on_sketch([](Document2DObject& o, Call& c) {
               double r = c.double_arg(2);
               if (!(r > 0) || !std::isfinite(r)) return refused(c);
               return Value(o.add(c, geometry::Circle2{{c.double_arg(0), c.double_arg(1)}, r}, c.int_arg(3, 1)));
             }));
    b.method("ksDeleteObj", {"ref"}, "Удаляет объект эскиза. 1 — удалён, 0 — такого объекта нет.",
             on_sketch([](Document2DObject& o, Call& c) {
               if (!o.sketch().remove(c.int_arg(0))) return Value(0);
               o.changed();
               return Value(1);
             }));
    b.method("ksEllipse", {"par"}, "Эллипс по структуре ksEllipseParam. Ссылка на него или 0.",
             on_sketch([](Document2DObject& o, Call& c) {
               auto p = param_struct_arg(c, 0);
               if (!p || p->code() != k2d::ko_EllipseParam || !(p->get("A") > 0) || !(p->get("B") > 0)) return refused(c);
               return Value(o.add(c, geometry::Ellipse2{{p->get("xc"), p->get("yc")}, p->get("A"), p->get("B"), p->get("angle")},
                                  static_cast<int64_t>(p->get("style"))));
             }));
    b.method("ksEndObj", {}, "Завершает начатую составную кривую. Ссылка на неё или 0 (нет начатой кривой или мало точек).",
             on_sketch([](Document2DObject& o, Call& c) {
               auto composite = std::move(o.sketch().composite);
               o.sketch().composite.reset();
               if (!composite) return refused(c);
               size_t need = 2;
               if (auto* n = std::get_if<geometry::Nurbs2>(&composite->shape)) {
                 need = static_cast<size_t>(std::max(2, n->degree + 1));
                 if (n->poles.size() < need) return refused(c);
               } else if (std::get<geometry::Spline2>(composite->shape).points.size() < need) {
                 return refused(c);
               }
               return Value(o.add(c, std::move(composite->shape), composite->style));
             }));
    b.method("ksGetObjParam", {"ref", "par", "parType"},
             "Без структуры (par пусто, parType 0) — тип объекта (LINESEG_OBJ, CIRCLE_OBJ, ARC_OBJ ...); со "
             "структурой его вида и parType -1 — заполняет её параметрами объекта (1). 0, если объекта нет.",
             on_sketch([](Document2DObject& o, Call& c) {
               const model::SketchObject* obj = o.sketch().object(c.int_arg(0));
               if (!obj) return Value(0);
               auto p = param_struct_arg(c, 1);
               if (!p) return Value(model::object_type_code(obj->shape));
               return Value(fill(*obj, *p) ? 1 : 0);
             }));
    b.method("ksLineSeg", {"x1", "y1", "x2", "y2", "style"}, "Отрезок. Ссылка на него.",
             on_sketch([](Document2DObject& o, Call& c) {
               return Value(o.add(c, geometry::Segment2{{c.double_arg(0), c.double_arg(1)}, {c.double_arg(2), c.double_arg(3)}},
                                  c.int_arg(4, 1)));
             }));
    b.method("ksNurbs", {"degree", "closed", "style"},
             "Начинает NURBS-кривую степени degree (closed = 1 — замкнутую); точки — ksNurbsPoint, завершение — "
             "ksEndObj.",
             on_sketch([](Document2DObject& o, Call& c) {
               int64_t degree = c.int_arg(0);
               if (degree < 1 || degree > 9) return refused(c);
               o.sketch().composite = model::Sketch::Composite{
                   geometry::Nurbs2{{}, {}, static_cast<int>(degree), c.int_arg(1) != 0}, static_cast<int>(c.int_arg(2, 1))};
               return Value(1);
             }));
    b.method("ksNurbsPoint", {"par"}, "Добавляет управляющую точку ksNurbsPointParam к начатой NURBS-кривой.",
             on_sketch([](Document2DObject& o, Call& c) {
               auto p = param_struct_arg(c, 0);
               auto* nurbs = o.sketch().composite ? std::get_if<geometry::Nurbs2>(&o.sketch().composite->shape) : nullptr;
               if (!p || !nurbs || p->code() != k2d::ko_NurbsPointParam) return refused(c);
               nurbs->poles.push_back({p->get("x"), p->get("y")});
               nurbs->weights.push_back(p->get("weight") > 0 ? p->get("weight") : 1.0);
               return Value(1);
             }));
    b.method("ksRectangle", {"par"},
             "Прямоугольник по структуре ksRectangleParam (угол x, y; стороны width, height; наклон ang). "
             "Ссылка на него или 0.",
             on_sketch([](Document2DObject& o, Call& c) {
               auto p = param_struct_arg(c, 0);
               if (!p || p->code() != k2d::ko_RectParam || !(p->get("width") > 0) || !(p->get("height") > 0))
                 return refused(c);
               return Value(o.add(c, model::SketchRectangle{{p->get("x"), p->get("y")}, p->get("width"), p->get("height"),
                                                         p->get("ang")},
                                  static_cast<int64_t>(p->get("style"))));
             }));
    b.method("ksRegularPolygon", {"par"},
             "Правильный многоугольник по структуре ksRegularPolygonParam. Ссылка на него или 0.",
             on_sketch([](Document2DObject& o, Call& c) {
               auto p = param_struct_arg(c, 0);
               // A count of NaN or beyond an int has no number of corners (and its conversion no meaning).
               if (!p || p->code() != k2d::ko_RegularPolygonParam || !(p->get("count") >= 3) ||
                   !(p->get("count") <= std::numeric_limits<int>::max()) || !(p->get("radius") > 0))
                 return refused(c);
               return Value(o.add(c, model::SketchPolygon{{p->get("xc"), p->get("yc")}, p->get("radius"), p->get("ang"),
                                                       static_cast<int>(p->get("count")), p->get("describe") != 0},
                                  static_cast<int64_t>(p->get("style"))));
             }));
    b.method("RasterFormatParam", {}, "Новые параметры записи документа в растровый файл (ksRasterFormatParam).",
             [](Document2DObject&, Call& c) { return c.ref(std::make_shared<RasterFormatParamObject>()); },
             "ksRasterFormatParam");
    b.method("SaveAsToRasterFormat", {"FileName", "par"},
             "Записывает лист чертежа или фрагмента в файл FileName (путь не меняется) по параметрам par "
             "(ksRasterFormatParam). False для эскиза, для формата не PNG, для разрешения или масштаба вне "
             "допустимых и если файл не записан.",
             [](Document2DObject& o, Call& c) {
               std::string path = c.text_arg(0);
               auto p = raster_format_param_arg(c, 1);
               if (!o.drawing()) {
                 c.host().errors().refuse(errc::kInvalidOperation);
                 return Value(false);
               }
               if (!p || path.empty()) {
                 c.host().errors().refuse(errc::kBadNumber);
                 return Value(false);
               }
               auto r = files::export_raster(*o.drawing(), p->settings, path);
               if (!r.ok) {
                 if (r.description.empty()) c.host().errors().refuse(r.error);
                 else c.host().errors().refuse(r.error, r.description);
                 return Value(false);
               }
               return Value(true);
             });
    return d;
  }();
  return def;
}

const InterfaceDef& iterator_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksIterator", "Перебор объектов эскиза, открытого для редактирования.");
    server::InterfaceBuilder<IteratorObject> b(d);
    b.method("ksCreateIterator", {"type", "ref"},
             "Готовит перебор объектов открытого эскиза типа type (0 — всех). False, если ни один эскиз не открыт.",
             [](IteratorObject& o, Call& c) {
               int64_t type = c.int_arg(0, 0);
               c.int_arg(1, 0);
               o.refs.clear();
               o.pos = IteratorObject::kBeforeFirst;
               auto doc = open_sketch();
               if (!doc || doc->disconnected()) return Value(false);
               for (const auto& obj : doc->sketch().objects())
                 if (type == 0 || model::object_type_code(obj.shape) == type) o.refs.push_back(obj.ref);
               return Value(true);
             });
    b.method("ksDeleteIterator", {}, "Завершает перебор.", [](IteratorObject& o, Call&) {
      o.refs.clear();
      return Value(true);
    });
    b.method("ksMoveIterator", {"str"},
             "Следующий объект: \"F\" — первый, \"N\" — следующий, \"L\" — последний, \"P\" — предыдущий. "
             "Ссылка или 0 в конце.",
             [](IteratorObject& o, Call& c) {
               std::string cmd = c.text_arg(0);
               char k = cmd.empty() ? 'N' : static_cast<char>(std::toupper(static_cast<unsigned char>(cmd[0])));
               if (o.refs.empty()) return Value(0);
               if (k == 'F') o.pos = 0;
               else if (k == 'L') o.pos = o.refs.size() - 1;
               else if (k == 'P') o.pos = o.pos == 0 || o.pos >= o.refs.size() ? o.refs.size() : o.pos - 1;
               else o.pos = o.pos == IteratorObject::kBeforeFirst ? 0 : std::min(o.pos + 1, o.refs.size());
               return Value(o.pos < o.refs.size() ? o.refs[o.pos] : 0);
             });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> document2d_object(const std::shared_ptr<EntityObject>& sketch) {
  static server::FacadeCache<const EntityObject*, Document2DObject> cache;
  return cache.get(sketch.get(), [&] { return std::make_shared<Document2DObject>(sketch); });
}

std::shared_ptr<HostObject> drawing_document2d_object(const std::shared_ptr<model::Document>& doc) {
  if (!doc) return nullptr;
  static server::FacadeCache<const model::Document*, Document2DObject> cache;
  return cache.get(doc.get(), [&] { return std::make_shared<Document2DObject>(doc); });
}

void begin_sketch_edit(const std::shared_ptr<HostObject>& doc2d) {
  open_sketch() = std::static_pointer_cast<Document2DObject>(doc2d);
}

void end_sketch_edit(const std::shared_ptr<HostObject>& doc2d) {
  if (open_sketch() == doc2d) open_sketch().reset();
}

std::shared_ptr<HostObject> iterator_object() { return std::make_shared<IteratorObject>(); }

}  // namespace hostsim::api5
