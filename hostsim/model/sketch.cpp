// SPDX-License-Identifier: MIT
#include "model/sketch.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/constants.h"
#include "core/error_codes.h"
#include "model/build_context.h"

namespace hostsim::model {

using geometry::Point2;
using Json = nlohmann::ordered_json;

namespace {

Point2 polar(Point2 c, double r, double radians) { return {c.x + r * std::cos(radians), c.y + r * std::sin(radians)}; }

// The sides of a rectangle, counter-clockwise from its corner.
std::vector<geometry::Curve2> sides(const SketchRectangle& r) {
  // uy is ux turned a quarter counter-clockwise, so width runs along the turned x axis and height
  // along the turned y axis. Corner (1, 2), width 4, height 3 and 90 degrees give ux (0, 1) and uy
  // (-1, 0), hence the corners (1, 2), (1, 6), (-2, 6), (-2, 2). Each corner is computed once and
  // shared by two sides, so their ends match exactly.
  double a = r.angle_deg * M_PI / 180.0;
  Point2 ux{std::cos(a), std::sin(a)}, uy{-std::sin(a), std::cos(a)};
  Point2 p0 = r.corner;
  Point2 p1{p0.x + r.width * ux.x, p0.y + r.width * ux.y};
  Point2 p2{p1.x + r.height * uy.x, p1.y + r.height * uy.y};
  Point2 p3{p0.x + r.height * uy.x, p0.y + r.height * uy.y};
  return {geometry::Segment2{p0, p1}, geometry::Segment2{p1, p2}, geometry::Segment2{p2, p3}, geometry::Segment2{p3, p0}};
}

// With describe set, radius reaches the middle of the sides, otherwise the vertices. Dividing by
// cos(step / 2) turns the first into a vertex radius, and starting half a step back puts the
// middle of the first side at the given angle. For count 4, radius 10 and angle 0 the vertices lie
// about 14.14 from the centre, the first at -45 degrees, so the first side runs from (10, -10) to
// (10, 10).
std::vector<geometry::Curve2> sides(const SketchPolygon& p) {
  std::vector<geometry::Curve2> out;
  // This also keeps a count of zero out of the division below. Such a polygon adds no curves to
  // the contour and raises no refusal here.
  if (p.count < 3) return out;
  double step = 2 * M_PI / p.count;
  double r = p.describe ? p.radius / std::cos(step / 2) : p.radius;
  double first = p.angle_deg * M_PI / 180.0 - (p.describe ? step / 2 : 0.0);
  for (int i = 0; i < p.count; ++i)
    out.push_back(geometry::Segment2{polar(p.centre, r, first + step * i), polar(p.centre, r, first + step * (i + 1))});
  return out;
}

Json point_json(Point2 p) { return Json::array({p.x, p.y}); }
// Only the first two elements are read; a shorter array makes at() throw.
Point2 point_of(const Json& j) { return {j.at(0).get<double>(), j.at(1).get<double>()}; }
Json points_json(const std::vector<Point2>& pts) {
  Json a = Json::array();
  for (auto p : pts) a.push_back(point_json(p));
  return a;
}
std::vector<Point2> points_of(const Json& j) {
  std::vector<Point2> out;
  for (const auto& p : j) out.push_back(point_of(p));
  return out;
}

// One object in files: {"ref": 3, "style": 1, "kind": "segment", ...its own fields}.
Json object_json(const SketchObject& o) {
  // A shape type without a branch below would still compile and be written without a "kind", which
  // object_of cannot read back. A new shape therefore needs a branch here and in object_of, and an
  // entry in object_type_code and shape_lengths.
  Json j;
  j["ref"] = o.ref;
  j["style"] = o.style;
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, geometry::Segment2>) {
          j["kind"] = "segment";
          j["a"] = point_json(s.a);
          j["b"] = point_json(s.b);
        } else if constexpr (std::is_same_v<T, geometry::Circle2>) {
          j["kind"] = "circle";
          j["c"] = point_json(s.c);
          j["r"] = s.r;
        } else if constexpr (std::is_same_v<T, geometry::Arc2>) {
          j["kind"] = "arc";
          j["a"] = point_json(s.a);
          j["m"] = point_json(s.m);
          j["b"] = point_json(s.b);
        } else if constexpr (std::is_same_v<T, SketchRectangle>) {
          j["kind"] = "rectangle";
          j["corner"] = point_json(s.corner);
          j["width"] = s.width;
          j["height"] = s.height;
          j["angle"] = s.angle_deg;
        } else if constexpr (std::is_same_v<T, SketchPolygon>) {
          j["kind"] = "polygon";
          j["centre"] = point_json(s.centre);
          j["radius"] = s.radius;
          j["angle"] = s.angle_deg;
          j["count"] = s.count;
          j["describe"] = s.describe;
        } else if constexpr (std::is_same_v<T, geometry::Ellipse2>) {
          j["kind"] = "ellipse";
          j["c"] = point_json(s.c);
          // For an ellipse "a" and "b" are numbers, while for a segment or an arc they are points.
          j["a"] = s.a;
          j["b"] = s.b;
          j["angle"] = s.angle_deg;
        } else if constexpr (std::is_same_v<T, geometry::Spline2>) {
          j["kind"] = "bezier";
          j["points"] = points_json(s.points);
          j["handles"] = points_json(s.handles);
          j["closed"] = s.closed;
        } else if constexpr (std::is_same_v<T, geometry::Nurbs2>) {
          j["kind"] = "nurbs";
          j["poles"] = points_json(s.poles);
          j["weights"] = s.weights;
          j["degree"] = s.degree;
          j["closed"] = s.closed;
        }
      },
      o.shape);
  return j;
}

SketchObject object_of(const Json& j) {
  SketchObject o;
  o.ref = j.at("ref").get<int64_t>();
  o.style = j.at("style").get<int>();
  // The kind is read before the shape's own fields because it decides how they are taken: the same
  // key can hold a point or a number.
  std::string kind = j.at("kind").get<std::string>();
  if (kind == "segment") {
    o.shape = geometry::Segment2{point_of(j.at("a")), point_of(j.at("b"))};
  } else if (kind == "circle") {
    o.shape = geometry::Circle2{point_of(j.at("c")), j.at("r").get<double>()};
  } else if (kind == "arc") {
    o.shape = geometry::Arc2{point_of(j.at("a")), point_of(j.at("m")), point_of(j.at("b"))};
  } else if (kind == "rectangle") {
    o.shape = SketchRectangle{point_of(j.at("corner")), j.at("width").get<double>(), j.at("height").get<double>(),
                              j.at("angle").get<double>()};
  } else if (kind == "polygon") {
    o.shape = SketchPolygon{point_of(j.at("centre")), j.at("radius").get<double>(), j.at("angle").get<double>(),
                            j.at("count").get<int>(), j.at("describe").get<bool>()};
  } else if (kind == "ellipse") {
    o.shape = geometry::Ellipse2{point_of(j.at("c")), j.at("a").get<double>(), j.at("b").get<double>(),
                                 j.at("angle").get<double>()};
  } else if (kind == "bezier") {
    o.shape = geometry::Spline2{points_of(j.at("points")), points_of(j.at("handles")), j.at("closed").get<bool>()};
  } else if (kind == "nurbs") {
    o.shape = geometry::Nurbs2{points_of(j.at("poles")), j.at("weights").get<std::vector<double>>(),
                               j.at("degree").get<int>(), j.at("closed").get<bool>()};
  } else {
    // An unknown kind stops the reading instead of being skipped, so no object is dropped
    // silently.
    throw std::invalid_argument("unknown sketch object kind '" + kind + "'");
  }
  return o;
}

}  // namespace

int object_type_code(const SketchShape& shape) {
  // The cases follow the position of each type in the SketchShape variant. Reordering the variant
  // would change the codes without any compile error, so new shapes belong at its end.
  switch (shape.index()) {
    case 0: return k2d::LINESEG_OBJ;
    case 1: return k2d::CIRCLE_OBJ;
    case 2: return k2d::ARC_OBJ;
    case 3: return k2d::RECTANGLE_OBJ;
    case 4: return k2d::REGULARPOLYGON_OBJ;
    case 5: return k2d::ELLIPSE_OBJ;
    case 6: return k2d::BEZIER_OBJ;
    case 7: return k2d::NURBS_OBJ;
  }
  return 0;
}

int Sketch::type_code() const { return k3d::o3d_sketch; }

// Points give x then y, followed by any sizes: a circle at (1, 2) with radius 3 gives 1, 2, 3.
// Angles, counts, the spline degree and the weights are left out, as they are not lengths.
std::vector<double> shape_lengths(const SketchShape& shape) {
  using namespace geometry;
  std::vector<double> out;
  auto point = [&](const Point2& p) { out.insert(out.end(), {p.x, p.y}); };
  if (auto* s = std::get_if<Segment2>(&shape)) point(s->a), point(s->b);
  else if (auto* c = std::get_if<Circle2>(&shape)) point(c->c), out.push_back(c->r);
  else if (auto* a = std::get_if<Arc2>(&shape)) point(a->a), point(a->m), point(a->b);
  else if (auto* r = std::get_if<SketchRectangle>(&shape)) point(r->corner), out.insert(out.end(), {r->width, r->height});
  else if (auto* p = std::get_if<SketchPolygon>(&shape)) point(p->centre), out.push_back(p->radius);
  else if (auto* e = std::get_if<Ellipse2>(&shape)) point(e->c), out.insert(out.end(), {e->a, e->b});
  else if (auto* b = std::get_if<Spline2>(&shape)) {
    for (const auto& q : b->points) point(q);
    for (const auto& q : b->handles) point(q);
  } else if (auto* n = std::get_if<Nurbs2>(&shape)) {
    for (const auto& q : n->poles) point(q);
  }
  return out;
}

std::vector<double> Sketch::lengths() const {
  std::vector<double> out;
  // Objects of every style count here, including the thin and axial ones that contour_curves
  // leaves out.
  for (const auto& o : objects_) {
    auto l = shape_lengths(o.shape);
    out.insert(out.end(), l.begin(), l.end());
  }
  return out;
}

// Together with face_refs this reports what the sketch stands on: at most one of the two lists has
// an entry, and both are empty for a base plane or an unset plane.
std::vector<uint64_t> Sketch::feature_refs() const {
  if (plane && plane->kind == PlaneRef::Kind::Feature) return {plane->feature};
  return {};
}
std::vector<int64_t> Sketch::face_refs() const {
  if (plane && plane->kind == PlaneRef::Kind::Face) return {plane->face};
  return {};
}

// A sketch changes no material: the body before is handed on as it is, and the resolved plane
// becomes the datum. The plane is resolved through the context at each build, so it is not stored
// in the sketch.
geometry::Outcome<Built> Sketch::build(const BuildContext& ctx) const {
  if (!plane) return geometry::Outcome<Built>::refused(errc::kSketchNeedsPlane);
  auto frame = ctx.plane(*plane);
  if (!frame.ok()) return geometry::Outcome<Built>::refused_as(frame);
  Datum d;
  d.plane = frame.value();
  return Built{ctx.before(), d};
}

int64_t Sketch::add(SketchShape shape, int style) {
  objects_.push_back({next_ref_, style, std::move(shape)});
  // The object just stored and the caller get the same number, and the counter moves on
  // afterwards: with next_ref_ at 5, the object is 5, 5 is returned and the next one will be 6.
  return next_ref_++;
}

// The counter is not turned back, so the number of a removed object is not given to a later one.
// An unknown reference changes nothing and returns false.
bool Sketch::remove(int64_t ref) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it)
    if (it->ref == ref) {
      objects_.erase(it);
      // Returning at once matters, as erase has invalidated the iterator of the loop.
      return true;
    }
  return false;
}

// The pointer leads into objects_, so it must not be kept across add() or remove(), which can move
// or destroy the object.
const SketchObject* Sketch::object(int64_t ref) const {
  for (const auto& o : objects_)
    if (o.ref == ref) return &o;
  return nullptr;
}

std::vector<geometry::Curve2> Sketch::contour_curves() const {
  std::vector<geometry::Curve2> out;
  for (const auto& o : objects_) {
    // Only these two styles are left out; an object of any other style becomes part of the
    // contour.
    if (o.style == kStyleThin || o.style == kStyleAxial) continue;
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, SketchRectangle> || std::is_same_v<T, SketchPolygon>) {
            // Rectangles and polygons are not curves themselves, so they enter as their separate
            // sides; the other shapes go in whole.
            for (auto& c : sides(s)) out.push_back(std::move(c));
          } else {
            out.push_back(s);
          }
        },
        o.shape);
  }
  return out;
}

// Only segments can be an axis. An axial circle, for example, appears neither here nor in
// contour_curves. Revolution::tool needs exactly one entry in this list.
std::vector<geometry::Segment2> Sketch::axis_lines() const {
  std::vector<geometry::Segment2> out;
  for (const auto& o : objects_)
    if (o.style == kStyleAxial)
      if (auto* s = std::get_if<geometry::Segment2>(&o.shape)) out.push_back(*s);
  return out;
}

void Sketch::write_definition(Json& out) const {
  out = Json::object();
  if (plane) out["plane"] = to_json(*plane);
  Json list = Json::array();
  for (const auto& o : objects_) list.push_back(object_json(o));
  out["objects"] = std::move(list);
  // The counter is saved because the objects alone cannot restore it: if 3 was removed from 1, 2,
  // 3, the largest left is 2, but the next number must be 4.
  out["next_ref"] = next_ref_;
}

std::unique_ptr<Sketch> Sketch::read(const Json& j) {
  auto s = std::make_unique<Sketch>();
  if (j.contains("plane")) s->plane = plane_ref_from_json(j.at("plane"));
  for (const auto& o : j.at("objects")) s->objects_.push_back(object_of(o));
  s->next_ref_ = j.at("next_ref").get<int64_t>();
  // The counter must lie above every stored reference, or add() would hand out a number already in
  // use: an object 5 with next_ref 5 is refused, with next_ref 6 it is accepted. Duplicates among
  // the stored objects are not looked for.
  for (const auto& o : s->objects_)
    if (o.ref >= s->next_ref_) throw std::invalid_argument("sketch object reference out of range");
  return s;
}

namespace {

// Unlike Revolution and Shell, a sketch is registered without a list of editable parameters.
const FeatureKindRegistration registration(
    {FeatureKind::Sketch, "sketch", {k3d::o3d_sketch}, make_new_of<Sketch>, read_of<Sketch>});

}  // namespace

}  // namespace hostsim::model
