// SPDX-License-Identifier: MIT
// The shape world-box estimate. Keys are read in the order the shape kinds list them, so the first
// missing or unconvertible key is the one reported.
#include "partwright/shape_bbox.h"

#include <cmath>
#include <tuple>

#include "common/pycompat.h"

namespace orvela::partwright {

namespace {

// The smallest and largest value the way Python's min() and max() find them: the first value stays
// unless a later one compares strictly smaller (larger), which also fixes where a nan ends up.
std::pair<double, double> min_max(const std::vector<double>& values) {
  if (values.empty()) return {0.0, 0.0};
  double lo = values[0], hi = values[0];
  for (double x : values) {
    if (x < lo) lo = x;
    if (x > hi) hi = x;
  }
  return {lo, hi};
}

void add_centred(PlaneExtents& e, double ca, double cb, double half_u, double half_v) {
  e.u.push_back(ca - half_u);
  e.u.push_back(ca + half_u);
  e.v.push_back(cb - half_v);
  e.v.push_back(cb + half_v);
}

}  // namespace

void add_shape_extents(const ShapeReader& s, PlaneExtents& e) {
  const std::string st = normalized_type_word(s);
  if (st == "rectangle" || st == "rect") {
    const double width = s.number("width");
    const double height = s.number("height");
    if (rectangle_is_centred(s)) {
      const auto [ca, cb] = shape_centre(s);
      add_centred(e, ca, cb, width / 2, height / 2);
    } else {
      const double x = s.number_or("x", 0.0);
      const double y = s.number_or("y", 0.0);
      e.u.push_back(x);
      e.u.push_back(x + width);
      e.v.push_back(y);
      e.v.push_back(y + height);
    }
  } else if (st == "circle" || st == "polygon") {
    const auto [ca, cb] = shape_centre(s);
    // The estimate takes the diameter only when it is true as a value, so a zero one falls back to the
    // radius; the drawer takes any diameter that is set (and refuses a zero one), so no drawn circle differs.
    const double r = s.flag_or("diameter", false) ? s.number("diameter") / 2 : s.number_or("radius", 0.0);
    add_centred(e, ca, cb, r, r);
  } else if (st == "polyline" || st == "contour") {
    for (size_t i = 0, n = s.point_count("points"); i < n; ++i) {
      const auto [pu, pv] = s.point_xy("points", i);
      e.u.push_back(pu);
      e.v.push_back(pv);
    }
  } else if (st == "line" || st == "centerline" || st == "axis" || st == "slot") {
    const double x1 = s.number("x1"), y1 = s.number("y1");
    const double x2 = s.number("x2"), y2 = s.number("y2");
    e.u.insert(e.u.end(), {x1, x2});
    e.v.insert(e.v.end(), {y1, y2});
  } else if (st == "arc_3points") {
    const double x1 = s.number("x1"), y1 = s.number("y1");
    const double xm = s.number("xm"), ym = s.number("ym");
    const double x2 = s.number("x2"), y2 = s.number("y2");
    e.u.insert(e.u.end(), {x1, xm, x2});
    e.v.insert(e.v.end(), {y1, ym, y2});
  } else if (st == "arc" || st == "arc_center") {
    const double xc = s.number("xc"), yc = s.number("yc");
    const double radius = s.number("radius");
    add_centred(e, xc, yc, radius, radius);
  }
}

WorldBox world_box_of_extents(const PlaneExtents& e, std::string_view plane_axis, double plane_coord, double extent,
                              bool symmetric) {
  const auto [u0, u1] = min_max(e.u);
  const auto [v0, v1] = min_max(e.v);
  double w0, w1;
  if (symmetric) {
    w0 = plane_coord - std::fabs(extent) / 2;
    w1 = plane_coord + std::fabs(extent) / 2;
  } else {
    std::tie(w0, w1) = min_max({plane_coord, plane_coord + extent});
  }
  // Only "z"/"Z" and "y"/"Y" upper-case to the one-letter texts "Z" and "Y": no other character of
  // Unicode does, so comparing the raw text is exact.
  if (plane_axis == "Z" || plane_axis == "z") return {u0, u1, v0, v1, w0, w1};
  if (plane_axis == "Y" || plane_axis == "y") return {u0, u1, w0, w1, v0, v1};
  return {w0, w1, u0, u1, v0, v1};
}

}  // namespace orvela::partwright
