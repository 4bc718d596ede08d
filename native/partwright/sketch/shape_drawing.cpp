// SPDX-License-Identifier: MIT
// The drawer of sketch primitive records. Keys are read in the order each kind lists them and every
// check runs as soon as its values are read, so a faulty record is refused with the first fault it
// has and before it sends anything to the host. Numbers are checked as they are read to be finite and
// within the model space: a nan, an infinity or a 1e300 would reach the host's geometry as a coordinate.
#include "partwright/sketch/shape_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "partwright/sketch/arc_points.h"
#include "partwright/sketch/model_space.h"

namespace orvela::partwright {

namespace {

// Turns one primitive record into canvas calls and returns a summary of the figure. draw_shape
// picks a helper by the type word; the helper reads its numbers through Fields, which passes each
// one through finite(), works out the points and then draws. Point lists do not go through Fields,
// so their count and coordinates have checks of their own that must run before the first segment.
// Ellipses and splines use the host's own curves when the canvas has a session; without one, or
// when the native spline reports failure, they become chains of segments.
constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;

using Point = std::pair<double, double>;

std::string repr(double v) { return py_float_repr(v); }

double finite(std::string_view key, double v) {
  // This test comes first because a NaN or an infinity would also fail the range test and get the
  // wrong message. The value is returned unchanged so that a read can be wrapped in place; 1e8
  // itself passes.
  if (!std::isfinite(v)) {
    throw UnsafeShapeValue("Значение '" + std::string(key) + "' должно быть конечным числом (получено " + repr(v) +
                         ").");
  }
  if (!within_model_space(v)) {
    throw UnsafeShapeValue("Значение '" + std::string(key) + "' вне пространства модели: " + model_space_bound_text() +
                           " (получено " + repr(v) + ").");
  }
  return v;
}

// The reads of one record, each value checked to be finite.
class Fields {
 public:
  explicit Fields(const ShapeReader& s) : s_(s) {}

  double required(std::string_view key) const { return finite(key, s_.number(key)); }
  double or_default(std::string_view key, double dflt) const { return finite(key, s_.number_or(key, dflt)); }
  // `first`, else `second`, else dflt: the first key present supplies the value, even a null one.
  double aliased(std::string_view first, std::string_view second, double dflt) const {
    if (s_.has(first)) return required(first);
    if (s_.has(second)) return required(second);
    return dflt;
  }
  // One coordinate of the record's centre under the key centre_x_key or centre_y_key picked; 0.0 for none.
  double centre(std::optional<std::string_view> key) const { return key ? required(*key) : 0.0; }
  // A circle's or polygon's radius: half the diameter when it is set (a null one is not), else `radius`.
  double radius() const { return s_.is_set("diameter") ? required("diameter") * 0.5 : required("radius"); }
  const ShapeReader& reader() const { return s_; }

 private:
  // Borrowed, so the reader must outlive this object.
  const ShapeReader& s_;
};

// Rounding is for the summary only; the canvas gets the unrounded coordinates.
std::vector<double> rounded_point(Point p) { return {py_round(p.first, 4), py_round(p.second, 4)}; }

ShapeSummary draw_line(const Fields& f, const std::string& word, int64_t style, SketchCanvas& c) {
  const double x1 = f.required("x1"), y1 = f.required("y1"), x2 = f.required("x2"), y2 = f.required("y2");
  c.line_seg(x1, y1, x2, y2, style);
  // The type repeats the word used in the record, unlike the other kinds, which report a fixed
  // name.
  return {{"type", word}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"style", style}};
}

ShapeSummary draw_circle(const Fields& f, int64_t style, SketchCanvas& c) {
  const double xc = f.centre(centre_x_key(f.reader()));
  const double yc = f.centre(centre_y_key(f.reader()));
  const double radius = f.radius();
  // Refuses zero as well as negative values. A diameter of 10 arrives here as 5, so the message
  // shows the radius even when the record gave a diameter.
  if (!(radius > 0)) throw std::invalid_argument("Радиус окружности должен быть > 0 (получено " + repr(radius) + ").");
  c.circle(xc, yc, radius, style);
  return {{"type", std::string("circle")}, {"xc", xc}, {"yc", yc}, {"radius", radius}, {"diameter", radius * 2}};
}

ShapeSummary draw_rectangle(const Fields& f, int64_t style, SketchCanvas& c) {
  const ShapeReader& s = f.reader();
  const double w = f.required("width"), h = f.required("height");
  if (!(w > 0) || !(h > 0)) {
    throw std::invalid_argument("Ширина и высота прямоугольника должны быть > 0 (" + repr(w) + "x" + repr(h) + ").");
  }
  double x0, y0;
  if (rectangle_is_centred(s)) {
    const double cx = f.centre(centre_x_key(f.reader()));
    const double cy = f.centre(centre_y_key(f.reader()));
    // A 40 by 20 rectangle centred on (5, 0) gets its lower left corner at (-15, -10) and its
    // upper right at (25, 10).
    x0 = cx - w / 2;
    y0 = cy - h / 2;
  } else {
    x0 = f.or_default("x", 0.0);
    y0 = f.or_default("y", 0.0);
  }
  const double x1 = x0 + w, y1 = y0 + h;
  // A null, zero or false radius means square corners, so it is read as 0.0 instead of failing to
  // convert. A negative one also gives square corners.
  double cr = finite("corner_radius", s.number_or_if_false("corner_radius", 0.0));
  if (!(cr > 0)) {
    c.line_seg(x0, y0, x1, y0, style);
    c.line_seg(x1, y0, x1, y1, style);
    c.line_seg(x1, y1, x0, y1, style);
    c.line_seg(x0, y1, x0, y0, style);
  } else {
    // Keeps a short straight piece on each side, since a radius of exactly half a side would leave
    // segments of no length. For 10 by 6 with a radius of 5, the smallest value is 2.9999, and the
    // short sides keep 0.0002.
    cr = std::min({cr, w * 0.5 - 0.0001, h * 0.5 - 0.0001});
    // A corner moved by k along both inward directions is the 45-degree point of its rounding.
    const double k = cr * (1 - 1 / std::sqrt(2.0));
    c.line_seg(x0 + cr, y0, x1 - cr, y0, style);
    c.line_seg(x1, y0 + cr, x1, y1 - cr, style);
    c.line_seg(x1 - cr, y1, x0 + cr, y1, style);
    c.line_seg(x0, y1 - cr, x0, y0 + cr, style);
    // The arc ends use the same expressions as the ends of the straight sides, so they meet to the
    // last bit and leave no gap in the contour.
    c.arc_by_3_points(x1 - cr, y0, x1 - k, y0 + k, x1, y0 + cr, style);
    c.arc_by_3_points(x1, y1 - cr, x1 - k, y1 - k, x1 - cr, y1, style);
    c.arc_by_3_points(x0 + cr, y1, x0 + k, y1 - k, x0, y1 - cr, style);
    c.arc_by_3_points(x0, y0 + cr, x0 + k, y0 + k, x0 + cr, y0, style);
  }
  return {{"type", std::string("rectangle")}, {"x0", x0}, {"y0", y0}, {"x1", x1}, {"y1", y1}, {"corner_radius", cr}};
}

ShapeSummary draw_polygon(const Fields& f, int64_t style, SketchCanvas& c) {
  const ShapeReader& s = f.reader();
  const int64_t n = s.integer_or("sides", 6);
  if (n < 3) throw std::invalid_argument("Количество сторон многоугольника (sides) должно быть >= 3.");
  // Has to precede the reserve and the loop below, whose size comes straight from this number.
  if (n > kMaxPolygonSides) {
    throw UnsafeShapeValue("Количество сторон многоугольника (sides) должно быть <= " +
                                std::to_string(kMaxPolygonSides) + ".");
  }
  const double xc = f.centre(centre_x_key(f.reader()));
  const double yc = f.centre(centre_y_key(f.reader()));
  const bool inscribed = s.flag_or("inscribed", false);
  const double nd = static_cast<double>(n);
  double circumradius;
  // The distance across flats takes precedence over diameter and radius, and `inscribed` has no
  // effect on it. Half of it is the distance from centre to side, and dividing by cos(pi/n) gives
  // the distance to a corner: 17 on a hexagon gives 8.5 / 0.8660, about 9.815.
  if (s.is_set("across_flats")) {
    circumradius = (f.required("across_flats") * 0.5) / std::cos(kPi / nd);
  } else {
    const double r = f.radius();
    // With `inscribed` set, the radius is the distance to the sides, so 10 on a hexagon puts the
    // corners at about 11.547. Without it, the corners lie at the radius itself.
    circumradius = inscribed ? r / std::cos(kPi / nd) : r;
  }
  const double theta0 = f.or_default("start_angle_deg", 0.0) * kDegToRad;
  std::vector<Point> corners;
  corners.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    // Each angle is computed from the index and not by adding steps, so rounding errors do not
    // build up around the figure. With a start angle of 0 the first corner lies at (xc +
    // circumradius, yc), and the third corner of a hexagon at 120 degrees.
    const double a = theta0 + 2 * kPi * static_cast<double>(i) / nd;
    corners.emplace_back(xc + circumradius * std::cos(a), yc + circumradius * std::sin(a));
  }
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point& p = corners[i];
    // The remainder leads the last side back to corner 0, reusing its stored coordinates, so the
    // outline closes exactly.
    const Point& q = corners[(i + 1) % corners.size()];
    c.line_seg(p.first, p.second, q.first, q.second, style);
  }
  return {{"type", std::string("polygon")}, {"sides", n}, {"xc", xc}, {"yc", yc},
          {"circumradius", py_round(circumradius, 4)}};
}

ShapeSummary draw_slot(const Fields& f, int64_t style, SketchCanvas& c) {
  const double x1 = f.required("x1"), y1 = f.required("y1"), x2 = f.required("x2"), y2 = f.required("y2");
  const double width = f.required("width");
  const double r = width * 0.5;
  const double length = std::hypot(x2 - x1, y2 - y1);
  // With the two centres together there is no direction, and the division below would have a
  // divisor at or near zero. The figure becomes a circle about the first centre, and the summary
  // names it by a type of its own.
  if (length < 1e-6) {
    c.circle(x1, y1, r, style);
    return {{"type", std::string("slot_degenerate_circle")}, {"xc", x1}, {"yc", y1}, {"radius", r}};
  }
  const double ux = (x2 - x1) / length, uy = (y2 - y1) / length;
  const double vx = -uy, vy = ux;
  // u runs along the slot and v is u turned a quarter turn counter-clockwise. For centres (0, 0)
  // and (10, 0) with width 4: r is 2, p1 is (0, 2), p2 (10, 2), p3 (10, -2) and p4 (0, -2), while
  // the caps pass through m2 at (12, 0) and m1 at (-2, 0). The slot is thus longer overall than
  // the distance between its centres by one width.
  const Point p1{x1 + r * vx, y1 + r * vy}, p2{x2 + r * vx, y2 + r * vy};
  const Point p3{x2 - r * vx, y2 - r * vy}, p4{x1 - r * vx, y1 - r * vy};
  const Point m2{x2 + r * ux, y2 + r * uy}, m1{x1 - r * ux, y1 - r * uy};
  c.line_seg(p1.first, p1.second, p2.first, p2.second, style);
  c.arc_by_3_points(p2.first, p2.second, m2.first, m2.second, p3.first, p3.second, style);
  c.line_seg(p3.first, p3.second, p4.first, p4.second, style);
  c.arc_by_3_points(p4.first, p4.second, m1.first, m1.second, p1.first, p1.second, style);
  return {{"type", std::string("slot")}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"width", width}};
}

ShapeSummary draw_arc_3points(const Fields& f, int64_t style, SketchCanvas& c) {
  const double x1 = f.required("x1"), y1 = f.required("y1");
  const double xm = f.required("xm"), ym = f.required("ym");
  const double x2 = f.required("x2"), y2 = f.required("y2");
  c.arc_by_3_points(x1, y1, xm, ym, x2, y2, style);
  return {{"type", std::string("arc_3points")}, {"x1", x1}, {"y1", y1}, {"xm", xm},
          {"ym", ym},                             {"x2", x2}, {"y2", y2}};
}

ShapeSummary draw_arc_center(const Fields& f, int64_t style, SketchCanvas& c) {
  const double xc = f.required("xc"), yc = f.required("yc"), radius = f.required("radius");
  const double a1 = f.required("start_angle_deg"), a2 = f.required("end_angle_deg");
  const bool ccw = f.reader().flag_or("ccw", true);
  const ArcPoints p = arc_center_to_3pts(xc, yc, radius, a1, a2, ccw);
  if (is_full_turn(p.sweep_deg)) {
    // Equal angles (or a whole turn) give an arc whose first and last points coincide, which does not
    // determine an arc; the figure meant is the circle.
    c.circle(xc, yc, std::fabs(radius), style);
  } else {
    c.arc_by_3_points(p.start.first, p.start.second, p.mid.first, p.mid.second, p.end.first, p.end.second, style);
  }
  // The sweep is rounded to two decimals and the points to four, so a caller comparing ends should
  // expect small differences from what was drawn. The radius keeps the sign it was given.
  return {{"type", std::string("arc_center")},
          {"xc", xc},
          {"yc", yc},
          {"radius", radius},
          {"a1", a1},
          {"a2", a2},
          {"ccw", ccw},
          {"sweep_deg", py_round(p.sweep_deg, 2)},
          {"start", rounded_point(p.start)},
          {"mid", rounded_point(p.mid)},
          {"end", rounded_point(p.end)}};
}

ShapeSummary draw_ellipse(const Fields& f, int64_t style, SketchCanvas& c) {
  const double xc = f.centre(centre_x_key(f.reader()));
  const double yc = f.centre(centre_y_key(f.reader()));
  // A semi-axis missing under both names becomes 0.0 and is refused by the check below, so the
  // caller reads a message about semi-axes instead of a bare key error.
  const double a = f.aliased("a", "rx", 0.0);
  const double b = f.aliased("b", "ry", 0.0);
  const double angle = f.aliased("angle_deg", "angle", 0.0);
  if (!(a > 0) || !(b > 0)) {
    throw std::invalid_argument("Полуоси эллипса a, b должны быть > 0 (получено a=" + repr(a) + ", b=" + repr(b) +
                                ").");
  }
  if (c.has_session()) {
    // The canvas takes the angle in degrees; only the segment branch converts it to radians.
    c.ellipse(xc, yc, a, b, angle, style);
  } else {
    const double phi = angle * kDegToRad;
    std::vector<Point> pts;
    pts.reserve(kEllipseSegments);
    for (int i = 0; i < kEllipseSegments; ++i) {
      const double th = 2 * kPi * i / kEllipseSegments;
      const double ex = a * std::cos(th), ey = b * std::sin(th);
      // The point is found on the unrotated ellipse, turned by phi, and then moved to the centre.
      // With a = 4, b = 2 and 90 degrees, the first point (4, 0) lands on (xc, yc + 4).
      pts.emplace_back(xc + ex * std::cos(phi) - ey * std::sin(phi), yc + ex * std::sin(phi) + ey * std::cos(phi));
    }
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point& p = pts[i];
      const Point& q = pts[(i + 1) % pts.size()];
      c.line_seg(p.first, p.second, q.first, q.second, style);
    }
  }
  return {{"type", std::string("ellipse")}, {"xc", xc}, {"yc", yc}, {"a", a}, {"b", b}, {"angle_deg", angle}};
}

// The point count of a point-list record, checked; `what` names the type words in the messages.
size_t checked_point_count(const ShapeReader& s, const char* what) {
  // A missing or null list counts as zero points, so it gets the message about two points rather
  // than a key error.
  const size_t n = s.point_count("points");
  if (n < 2) {
    throw std::invalid_argument(std::string("Для ") + what + " необходимо минимум 2 точки [[x, y], ...].");
  }
  // Bounds the loops over the points and the reserve for spline samples, both of which grow with
  // this count.
  if (n > kMaxShapePoints) {
    throw UnsafeShapeValue(std::string("Для ") + what + " допускается не более " +
                                std::to_string(kMaxShapePoints) + " точек (получено " + std::to_string(n) + ").");
  }
  return n;
}

// Refuses a point list with a coordinate that is not finite before anything of it is drawn. Points that
// do not convert are passed over here: drawing reaches them in its own order and fails there.
void check_points_finite(const ShapeReader& s, size_t n) {
  // One full pass ahead of drawing is needed because the drawers read points as they go: a bad
  // tenth point would otherwise be met after eight segments had been sent.
  for (size_t i = 0; i < n; ++i) {
    const auto p = s.try_point_xy("points", i);
    if (p && (!std::isfinite(p->first) || !std::isfinite(p->second))) {
      throw UnsafeShapeValue("Координаты точек 'points' должны быть конечными числами (точка #" + std::to_string(i) +
                           ": [" + repr(p->first) + ", " + repr(p->second) + "]).");
    }
    if (p && (!within_model_space(p->first) || !within_model_space(p->second))) {
      throw UnsafeShapeValue("Координаты точек 'points' вне пространства модели: " + model_space_bound_text() +
                             " (точка #" + std::to_string(i) + ": [" + repr(p->first) + ", " + repr(p->second) + "]).");
    }
  }
}

// A uniform Catmull-Rom spline through the points, sampled kSplineSamplesPerSpan times per span; every
// given point is a sample, so the segments pass through all of them.
std::vector<Point> catmull_rom_samples(const ShapeReader& s, size_t n, bool closed) {
  const auto pt = [&](int64_t idx) {
    const int64_t count = static_cast<int64_t>(n);
    // Neighbours beyond the list wrap around on a closed curve and repeat the end point on an open
    // one. With four points, index -1 means 3 when closed and 0 when open. The extra addition is
    // there because the remainder of a negative number is negative in C++.
    int64_t i = closed ? ((idx % count) + count) % count : std::clamp<int64_t>(idx, 0, count - 1);
    return s.point_xy("points", static_cast<size_t>(i));
  };
  std::vector<Point> out;
  // A closed curve has one more span, from the last point back to the first.
  const int64_t spans = closed ? static_cast<int64_t>(n) : static_cast<int64_t>(n) - 1;
  out.reserve(static_cast<size_t>(spans) * kSplineSamplesPerSpan + 1);
  for (int64_t i = 0; i < spans; ++i) {
    const Point p0 = pt(i - 1), p1 = pt(i), p2 = pt(i + 1), p3 = pt(i + 2);
    for (int k = 0; k < kSplineSamplesPerSpan; ++k) {
      // t starts at 0 and stays below 1, because the end of a span is the first sample of the next
      // one; including it would produce segments of no length.
      const double t = static_cast<double>(k) / kSplineSamplesPerSpan;
      const auto blend = [t](double a0, double a1, double a2, double a3) {
        // At t = 0 this is a1 exactly, which is how the curve keeps the given points. For the
        // values 0, 0, 1, 0 at t = 0.5 it gives 0.5 * (0 + 0.5 + 1 - 0.375) = 0.5625, a little
        // over the halfway value because the following point lies lower.
        return 0.5 * (2 * a1 + (-a0 + a2) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * (t * t) +
                      (-a0 + 3 * a1 - 3 * a2 + a3) * (t * t * t));
      };
      out.emplace_back(blend(p0.first, p1.first, p2.first, p3.first), blend(p0.second, p1.second, p2.second, p3.second));
    }
  }
  // The last point of an open curve starts no span, so it is added by hand; the reserve above
  // counts this one extra sample.
  if (!closed) out.push_back(pt(static_cast<int64_t>(n) - 1));
  return out;
}

ShapeSummary draw_spline(const Fields& f, int64_t style, SketchCanvas& c) {
  const ShapeReader& s = f.reader();
  const size_t n = checked_point_count(s, "spline/bezier");
  const bool closed = s.flag_or("closed", true);
  check_points_finite(s, n);
  bool native = false;
  if (c.has_session()) {
    native = c.native_bezier(closed, style, n, [&s](size_t i) { return s.point_xy("points", i); });
  }
  // Covers both a canvas without a session and a native attempt that reported failure. The
  // summary's native_bezier flag tells the caller which way was taken.
  if (!native) {
    const std::vector<Point> pts = catmull_rom_samples(s, n, closed);
    const size_t m = pts.size();
    // Only a closed curve gets the segment from the last sample back to the first, which the
    // remainder below provides.
    const size_t segments = closed ? m : m - 1;
    for (size_t j = 0; j < segments; ++j) {
      const Point& p = pts[j];
      const Point& q = pts[(j + 1) % m];
      c.line_seg(p.first, p.second, q.first, q.second, style);
    }
  }
  return {{"type", std::string("spline")},
          {"points_count", static_cast<int64_t>(n)},
          {"closed", closed},
          {"native_bezier", native}};
}

ShapeSummary draw_polyline(const Fields& f, int64_t style, SketchCanvas& c) {
  const ShapeReader& s = f.reader();
  const size_t n = checked_point_count(s, "polyline/contour");
  const bool closed = s.flag_or("closed", true);
  check_points_finite(s, n);
  // Three points give three segments when closed and two when open. A record without `closed`
  // counts as closed.
  const size_t segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    // Both ends are read before the segment is sent, so a point that fails to convert stops the
    // drawing ahead of its own segment.
    const Point p = s.point_xy("points", i);
    const Point q = s.point_xy("points", (i + 1) % n);
    c.line_seg(p.first, p.second, q.first, q.second, style);
  }
  return {{"type", std::string("polyline")}, {"points_count", static_cast<int64_t>(n)}, {"closed", closed}};
}

}  // namespace

ShapeSummary draw_shape(const ShapeReader& shape, SketchCanvas& canvas) {
  const std::string word = normalized_type_word(shape);
  const int64_t style = shape_style(shape, word);
  const auto kind = shape_kind(word);
  // Thrown before any coordinate is read, so an unknown word is reported ahead of faults in the
  // record's numbers.
  if (!kind) throw std::invalid_argument(unknown_type_message(word));
  const Fields f(shape);
  switch (*kind) {
    case ShapeKind::Line: return draw_line(f, word, style, canvas);
    case ShapeKind::Circle: return draw_circle(f, style, canvas);
    case ShapeKind::Rectangle: return draw_rectangle(f, style, canvas);
    case ShapeKind::Polygon: return draw_polygon(f, style, canvas);
    case ShapeKind::Slot: return draw_slot(f, style, canvas);
    case ShapeKind::Arc3Points: return draw_arc_3points(f, style, canvas);
    case ShapeKind::ArcCenter: return draw_arc_center(f, style, canvas);
    case ShapeKind::Ellipse: return draw_ellipse(f, style, canvas);
    case ShapeKind::Spline: return draw_spline(f, style, canvas);
    case ShapeKind::Polyline: return draw_polyline(f, style, canvas);
  }
  return {};
}

}  // namespace orvela::partwright
