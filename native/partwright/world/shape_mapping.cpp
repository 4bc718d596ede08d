// SPDX-License-Identifier: MIT
// _transform_shape_world_to_kompas_plane: one shape written in a world plane's coordinates, rewritten in
// the sketch axes of the matching host base plane. The caller's dictionary is never changed; the result
// is a new dictionary (a one-level copy where the shape keeps its form).
#include <pybind11/pybind11.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/sketch/py_shape.h"
#include "partwright/world/world_host.h"
#include "partwright/world/world_plane.h"

namespace orvela::partwright {

using pytool::py_truth;

namespace {

// shape.get(key, fallback) as a Python object.
py::object get_or(const py::dict& s, const char* key, py::object fallback) {
  py::str k(key);
  return s.contains(k) ? py::reinterpret_borrow<py::object>(s[k]) : fallback;
}

void write_centre(py::dict& out, std::pair<double, double> uv) {
  if (out.contains("x")) PyDict_DelItemString(out.ptr(), "x");
  if (out.contains("y")) PyDict_DelItemString(out.ptr(), "y");
  out["xc"] = uv.first;
  out["yc"] = uv.second;
}

}  // namespace

const ToolDecl kTransformShapeWorldToKompasPlaneDecl{"_transform_shape_world_to_kompas_plane",
                                                     {{"plane_axis", "str"}, {"shape", "dict[str, Any]"}},
                                                     "dict[str, Any]",
                                                     std::nullopt};

py::dict transform_shape_world_to_kompas_plane(py::handle plane_axis, py::handle shape) {
  if (!PyUnicode_Check(plane_axis.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(plane_axis) + "' object has no attribute 'upper'");
  }
  const std::string axis = py_upper(plane_axis.cast<std::string>());
  py::dict src = shape_copy(shape);
  if (axis == "Z") return src;

  // The copy is read through the one record reader, so keys, numbers and their failures read as the
  // drawer reads them; it is written directly.
  const PyShapeReader r(src);
  const std::string kind = normalized_type_word(r);
  auto map = [&](double a, double b) { return world_to_sketch_point(axis, a, b); };

  if (kind == "rectangle" || kind == "rect") {
    const double w = r.number("width");
    const double h = r.number("height");
    double x0, y0;
    if (rectangle_is_centred(r)) {
      const auto [cx, cy] = shape_centre(r);
      x0 = cx - w / 2;
      y0 = cy - h / 2;
    } else {
      x0 = r.number_or("x", 0.0);
      y0 = r.number_or("y", 0.0);
    }
    const auto [ua, va] = map(x0, y0);
    const auto [ub, vb] = map(x0 + w, y0 + h);
    py::dict out;
    out["type"] = "rectangle";
    out["x"] = std::min(ua, ub);
    out["y"] = std::min(va, vb);
    out["width"] = std::max(ua, ub) - std::min(ua, ub);
    out["height"] = std::max(va, vb) - std::min(va, vb);
    py::object radius = get_or(src, "corner_radius", py::none());
    if (py_truth(radius)) out["corner_radius"] = radius;
    return out;
  }
  if (kind == "circle" || kind == "polygon") {
    const auto c = shape_centre(r);
    write_centre(src, map(c.first, c.second));
    // The first corner's direction is reflected with the points: on "Y" (a, b) -> (a, -b) turns an angle
    // t into -t, on "X" (a, b) -> (-b, -a) into -90 - t; left alone, a turned polygon came out turned the
    // wrong way. The default 0 maps to 0 on "Y", so the key is written there only when given.
    if (kind == "polygon") {
      const bool given = r.has("start_angle_deg");
      if (given || axis != "Y") {
        const double t = given ? r.number("start_angle_deg") : 0.0;
        src["start_angle_deg"] = (axis == "Y" ? -t : -90.0 - t) + 0.0;
      }
    }
    return src;
  }
  auto map_keys = [&](std::initializer_list<std::pair<const char*, const char*>> pairs) {
    for (auto [kx, ky] : pairs) {
      const double a = r.number(kx);
      const double b = r.number(ky);
      const auto [u, v] = map(a, b);
      src[kx] = u;
      src[ky] = v;
    }
  };
  if (kind == "line" || kind == "centerline" || kind == "axis" || kind == "slot") {
    map_keys({{"x1", "y1"}, {"x2", "y2"}});
    return src;
  }
  if (kind == "arc_3points") {
    map_keys({{"x1", "y1"}, {"xm", "ym"}, {"x2", "y2"}});
    return src;
  }
  if (kind == "polyline" || kind == "contour" || kind == "spline" || kind == "bezier") {
    py::list mapped;
    for (size_t i = 0, n = r.point_count("points"); i < n; ++i) {
      const auto [a, b] = r.point_xy("points", i);
      const auto [u, v] = map(a, b);
      py::list uv;
      uv.append(u);
      uv.append(v);
      mapped.append(uv);
    }
    src["points"] = mapped;
    return src;
  }
  if (kind == "ellipse") {
    const auto c = shape_centre(r);
    write_centre(src, map(c.first, c.second));
    // On "YOZ" the sketch axes run along (-Z, -Y), so the semi-axes trade places: each pair given
    // (a/b, rx/ry) is swapped, and a key that was absent stays absent. With the first axis now the old
    // second one, the reflection turns the angle t into -t on both planes ("Y" keeps the axes).
    if (axis != "Y") {
      for (auto [k1, k2] : {std::pair{"a", "b"}, std::pair{"rx", "ry"}}) {
        const bool has1 = r.has(k1), has2 = r.has(k2);
        const double v1 = has1 ? r.number(k1) : 0.0, v2 = has2 ? r.number(k2) : 0.0;
        if (has1 && !has2) PyDict_DelItemString(src.ptr(), k1);
        if (has2 && !has1) PyDict_DelItemString(src.ptr(), k2);
        if (has2) src[k1] = v2;
        if (has1) src[k2] = v1;
      }
    }
    for (const char* key : {"angle_deg", "angle"}) {
      if (!r.has(key)) continue;
      src[key] = -r.number(key) + 0.0;
      break;  // the drawer reads angle_deg, else angle: only the one it reads turns
    }
    return src;
  }
  if (kind == "arc" || kind == "arc_center") {
    const double xc = r.number("xc");
    const double yc = r.number("yc");
    const double radius = r.number("radius");
    const double start = r.number("start_angle_deg");
    const double end = r.number("end_angle_deg");
    const bool ccw = r.flag_or("ccw", true);
    const auto pts = centre_arc_points(xc, yc, radius, start, end, ccw);
    const char* keys[3][2] = {{"x1", "y1"}, {"xm", "ym"}, {"x2", "y2"}};
    py::dict out;
    out["type"] = "arc_3points";
    for (int i = 0; i < 3; ++i) {
      const auto [u, v] = map(pts[i].first, pts[i].second);
      out[keys[i][0]] = u;
      out[keys[i][1]] = v;
    }
    out["style"] = get_or(src, "style", py::int_(1));
    return out;
  }
  return src;
}

}  // namespace orvela::partwright
