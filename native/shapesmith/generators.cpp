// SPDX-License-Identifier: MIT
// The generators over a path and a sweep: the wire spring and the thread groove (a spiral, a section
// in a plane through the axis, a sweep) and the bent pipe (a 3D curve, a circular section at its
// start, a sweep). They compose the other tools and make no host call of their own, and they refuse
// what a callee would refuse (too many turns, a coil that would cross itself) before their first plane,
// so a refusal never leaves half a generator in the model.
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/pytool.h"
#include "shapesmith/tool_support.h"
#include "shapesmith/tools.h"

namespace orvela::shapesmith {

namespace {

// Builds swept solids from a few dimensions, with a spiral or curve as the path and a flat sketch
// as the section. Each generator checks its numbers, creates the path, gets a plane for the
// section from world_plane, draws the section there and passes both to sweep_along_path, with cut
// set only for the thread. The steps are linked by names read from the dictionaries that earlier
// calls return, so path and sketch must both exist before the sweep. The caller receives the
// sweep's own result, extended with the parameters used or, for a pipe, possibly a warning.
bool le_zero(py::handle v) { return py_compare(v, py::int_(0), Py_LE); }
// None, zero and negative values all count as not given, so the caller falls through to its next
// source for the value.
bool given_positive(py::handle v) { return !v.is_none() && py_compare(v, py::int_(0), Py_GT); }

// The plane normal to world `axis` through world coordinate `c`: the base plane itself near zero (within
// `tolerance`, inclusive when `inclusive`), else an offset plane on the coordinate's side.
py::object world_plane(py::handle session, const char* axis, double c, bool inclusive) {
  const char* base = axis[0] == 'Z' ? "XOY" : (axis[0] == 'Y' ? "XOZ" : "YOZ");
  // The two comparisons differ only when the distance is exactly 0.000001: the inclusive form
  // still takes the base plane, the strict one creates an offset plane.
  const bool at_base = inclusive ? std::fabs(c) <= 0.000001 : std::fabs(c) < 0.000001;
  if (at_base) return py::str(base);
  // The offset is passed unsigned, so the side is carried by the direction flag, whose sense is
  // reversed for X: c = -5 gives offset 5 with direction true on X, but false on Y and Z.
  const bool dir = axis[0] == 'X' ? c < 0 : c > 0;
  py::object made = partwright_fn("create_offset_plane")(session, "offset"_a = std::fabs(c), "base_plane"_a = base,
                                                         "direction"_a = dir);
  return made[py::str("plane_name")];
}

// Sketches take their shapes as a list, even when there is only one.
py::list one(py::handle item) {
  py::list l;
  l.append(item);
  return l;
}

// The centre is in whatever 2D frame the caller works in: the spring passes sketch coordinates,
// while the pipe passes world coordinates and transforms the shape afterwards.
py::dict circle(double xc, double yc, double d) {
  py::dict c;
  c["type"] = "circle";
  c["xc"] = xc;
  c["yc"] = yc;
  c["diameter"] = d;
  return c;
}

// Keeps trailing zeros, so 19.1 with three places reads 19.100.
std::string fixed(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

}  // namespace

// With only the two diameters given, the defaults make a cylindrical spring of 6 turns whose pitch
// follows from the wire: 2 mm wire gives a pitch of 5 mm and a height of 30 mm.
const ToolDecl kCreateSpring3dDecl{
    "create_spring_3d",
    {{"session", "KompasSession"},
     {"diameter", "float"},
     {"wire_diameter", "float"},
     {"turns", "float", 6.0},
     {"pitch", "Optional[float]", nullptr},
     {"height", "Optional[float]", nullptr},
     {"top_diameter", "Optional[float]", nullptr},
     {"right_hand", "bool", true},
     {"center_x", "float", 0.0},
     {"center_y", "float", 0.0},
     {"z_base", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Строит настоящую 3D-пружину сжатия/растяжения или коническую пружину за ОДИН вызов MCP\n"
    "(родная 3D-спираль `o3d_cylindricSpiral` / `o3d_conicSpiral` + кинематическая операция "
    "`o3d_baseEvolution`)!"};

// Sweeps a wire circle along a spiral that starts at z_base and rises. The diameter is the mean
// one, measured between wire centres, so the coil's inside is diameter minus wire_diameter and its
// outside is their sum.
py::object create_spring_3d(py::handle session, py::handle diameter, py::handle wire_diameter, py::handle turns,
                            py::handle pitch, py::handle height, py::handle top_diameter, py::handle right_hand,
                            py::handle center_x, py::handle center_y, py::handle z_base, py::handle operation_name) {
  // At equality the coil would have no opening left: its inner diameter, mean minus wire, would be
  // zero.
  if (py_compare(diameter, wire_diameter, Py_LE)) {
    raise_value("Средний диаметр пружины (" + py_str(diameter) + ") должен быть больше диаметра проволоки (" +
                py_str(wire_diameter) + ").");
  }
  if (le_zero(wire_diameter) || le_zero(turns)) raise_value("wire_diameter и turns должны быть > 0.");
  const double wire = py_float(wire_diameter), n_turns = py_float(turns);
  double step;
  // An explicit pitch wins over height, and height is spread evenly over the turns: height 30 with
  // 6 turns gives a pitch of 5. The last fallback of 2.5 wire diameters leaves a gap of 1.5 wires
  // between coils.
  if (given_positive(pitch)) step = py_float(pitch);
  else if (given_positive(height)) step = py_float(height) / n_turns;
  else step = 2.5 * wire;
  // Neighbouring turns need a little more than touching distance: 2 mm wire is refused at a pitch
  // of 2.04 mm or less.
  if (step <= 1.02 * wire) {
    raise_value("Шаг витков пружины (" + py_float_repr(py_round(step, 3)) + " мм) должен быть больше диаметра проволоки (" +
                py_str(wire_diameter) + " мм), иначе витки самопересекаются в ядре C3D!");
  }
  // The turn count is tested here, ahead of the first plane, because the spiral is only requested
  // after that plane has been made.
  if (n_turns > kMaxSpiralTurns) raise_too_many_turns("пружины turns", n_turns);
  // A top diameter of 0 means none: the spring is cylindrical, as its parameters report. A coil whose
  // top is no wider than its wire would cross itself at the axis.
  py::object top = py::reinterpret_borrow<py::object>(top_diameter);
  // A negative top diameter still counts as given, so it reaches the comparison with the wire
  // below and is refused there instead of being taken as none.
  const bool has_top = !top.is_none() && py_float(top) != 0.0;
  if (!top.is_none() && !has_top) top = py::none();
  if (has_top && py_float(top) <= wire) {
    raise_value("Верхний средний диаметр пружины top_diameter (" + py_str(top_diameter) +
                ") должен быть больше диаметра проволоки (" + py_str(wire_diameter) + ").");
  }
  const double d = py_float(diameter), cx = py_float(center_x), cy = py_float(center_y), zb = py_float(z_base);

  // The spiral's plane is normal to Z at the base height, which makes the coil axis vertical
  // through (center_x, center_y).
  py::object spiral_plane = world_plane(session, "Z", zb, true);
  py::object spiral = shapesmith_fn("create_spiral_3d")(
      session, "diameter"_a = d, "turns"_a = n_turns, "pitch"_a = step, "top_diameter"_a = top, "plane"_a = spiral_plane,
      "center_x"_a = cx, "center_y"_a = cy, "right_hand"_a = right_hand, "direction_up"_a = true,
      "start_angle_deg"_a = 0.0);
  // This plane contains the coil axis, so it cuts the wire where the spiral starts, at angle 0 on
  // the +X side.
  py::object section_plane = world_plane(session, "Y", cy, true);
  // In this plane the sketch's second coordinate is world Z with its sign reversed. A 20 mm spring
  // at center_x 0 and z_base 5 therefore has its wire circle centred at (10, -5); without the
  // minus the section would leave the start of the path.
  py::object sketch = partwright_fn("create_sketch")(session, "shapes"_a = one(circle(cx + d / 2, -zb, wire)),
                                                     "plane"_a = section_plane);
  py::object name = feature_name_or(operation_name, "Spring_D" + g6(d) + "_d" + g6(wire) + "_n" + g6(n_turns));
  py::object result = shapesmith_fn("sweep_along_path")(session, "sketch_name"_a = sketch[py::str("sketch_name")],
                                                        "path_name"_a = spiral[py::str("spiral_name")], "cut"_a = false,
                                                        "operation_name"_a = name);
  // The report holds the values the spring was made with, not the raw arguments: the pitch is the
  // derived one, and the height is that pitch times the turns, so it can differ from a height
  // argument that an explicit pitch overrode.
  py::dict params;
  params["mean_diameter_mm"] = d;
  // A cylindrical spring reports its mean diameter as the top diameter too.
  params["top_diameter_mm"] = has_top ? py_float(top_diameter) : d;
  params["wire_diameter_mm"] = wire;
  params["turns"] = n_turns;
  params["pitch_mm"] = py_round(step, 3);
  params["free_height_mm"] = py_round(step * n_turns, 3);
  result[py::str("spring_params")] = params;
  return result;
}

// The defaults cut an external right-hand metric groove that starts at world Z 0.
const ToolDecl kCreatePhysicalThread3dDecl{
    "create_physical_thread_3d",
    {{"session", "KompasSession"},
     {"diameter", "float"},
     {"pitch", "float"},
     {"length", "float"},
     {"internal", "bool", false},
     {"profile", "str", "metric_60"},
     {"right_hand", "bool", true},
     {"center_x", "float", 0.0},
     {"center_y", "float", 0.0},
     {"z_start", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Нарезает НАСТОЯЩУЮ ФИЗИЧЕСКУЮ 3D-РЕЗЬБУ (реальную винтовую канавку в твёрдом теле для 3D-печати и точных "
    "моделей!)\n"
    "на цилиндре/вале (`internal=False`) или внутри отверстия/гайки (`internal=True`) через спираль + "
    "`o3d_cutEvolution`!\n"
    "Поддерживаемые профили: `'metric_60'` (метрическая ГОСТ 9150, 60°), `'trapezoidal_30'` (трапецеидальная "
    "30°), `'square'` (прямоугольная)."};

// Cuts a helical groove into a body that already exists, by sweeping a four-point section along a
// spiral of the nominal diameter. The same steps serve external and internal threads; only the
// radial direction of the section changes.
py::object create_physical_thread_3d(py::handle session, py::handle diameter, py::handle pitch, py::handle length,
                                     py::handle internal, py::handle profile, py::handle right_hand,
                                     py::handle center_x, py::handle center_y, py::handle z_start,
                                     py::handle operation_name) {
  if (le_zero(diameter) || le_zero(pitch) || le_zero(length)) raise_value("diameter, pitch и length должны быть > 0.");
  const double p = py_float(pitch), len = py_float(length);
  // One turn more than the length needs, so the groove can run out half a pitch past each end.
  // Length 20 and pitch 2 give 11 turns, from 1 mm below z_start to 1 mm above the far end.
  const double n_turns = (len + p) / p;
  if (n_turns > kMaxSpiralTurns) raise_too_many_turns("резьбы (length / pitch + 1)", n_turns);
  // The sweep below removes material, so there must be a solid body to cut before any plane or
  // spiral is created.
  py::tuple top = session.attr("get_top_part")();
  if (!py_truth(partwright_fn("_has_solid_body")(session, top[2]))) {
    raise_value("Для нарезания физической 3D-резьбы сначала создайте цилиндр/вал (или гайку с отверстием).");
  }
  // Starting half a pitch early shares the extra turn equally between both ends.
  const double z0 = py_float(z_start) - p / 2, r = py_float(diameter) / 2;
  const double cx = py_float(center_x), cy = py_float(center_y);
  py::object spiral_plane = world_plane(session, "Z", z0, true);
  py::object spiral = shapesmith_fn("create_spiral_3d")(
      session, "diameter"_a = py_float(diameter), "turns"_a = n_turns, "pitch"_a = p, "plane"_a = spiral_plane,
      "center_x"_a = cx, "center_y"_a = cy, "right_hand"_a = right_hand, "direction_up"_a = true);
  // The section plane passes through the thread axis, so the profile is drawn in a true axial
  // section and its widths can be measured directly along Z.
  py::object section_plane = world_plane(session, "Y", cy, true);
  if (!PyUnicode_Check(profile.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(profile) + "' object has no attribute 'strip'");
  }
  const std::string word = py_lower(py_strip(profile.cast<std::string>()));
  // Here a is the half-width at the open side of the groove, b the half-width at its bottom and h
  // the depth, all in proportion to the pitch. These are the metric values, which also serve any
  // word not matched below. Pitch 2 gives half-widths 0.88 and 0.16 and depth 1.2268.
  double a = 0.44 * p, b = 0.08 * p, h = 0.6134 * p;
  if (word == "square" || word == "rect") {
    // Equal half-widths give parallel flanks: the groove takes 0.48 of the pitch, leaving 0.52 as
    // the ridge.
    a = 0.24 * p, b = 0.24 * p, h = 0.5 * p;
  } else if (word == "trapezoidal_30" || word == "trap" || word == "trapezoid") {
    a = 0.36 * p, b = 0.18 * p, h = 0.5 * p;
  }
  const double xs = cx + r;
  const bool inner = py_truth(internal);
  // The open side is pushed 0.15 mm past the cylinder into empty space, so the cut breaks through
  // the surface instead of ending flush with it. For diameter 20 and pitch 2 at center_x 0, an
  // external groove runs from x 10.15 in to 8.7732, an internal one from 9.85 out to 11.2268.
  const double surface = inner ? xs - 0.15 : xs + 0.15, bottom = inner ? xs + h : xs - h;
  // The corners go round the trapezoid in order, centred on the spiral's starting height z0, so
  // the closed polyline does not cross itself.
  const double pts[4][2] = {{surface, z0 - a}, {bottom, z0 - b}, {bottom, z0 + b}, {surface, z0 + a}};
  py::list sketch_pts;
  // World Z is negated for this sketch plane, as for the spring's section.
  for (const auto& q : pts) sketch_pts.append(pair_list(q[0], -q[1]));
  py::dict outline;
  outline["type"] = "polyline";
  outline["points"] = sketch_pts;
  outline["closed"] = true;
  py::object sketch = partwright_fn("create_sketch")(session, "shapes"_a = one(outline), "plane"_a = section_plane);
  py::object name = feature_name_or(operation_name, std::string("PhysicalThread_") + (inner ? "Int" : "Ext") + "_M" +
                                                g6(py_float(diameter)) + "x" + g6(p));
  py::object result = shapesmith_fn("sweep_along_path")(session, "sketch_name"_a = sketch[py::str("sketch_name")],
                                                        "path_name"_a = spiral[py::str("spiral_name")], "cut"_a = true,
                                                        "operation_name"_a = name);
  py::dict params;
  params["diameter_mm"] = py_float(diameter);
  params["pitch_mm"] = p;
  params["length_mm"] = len;
  params["internal"] = inner;
  params["profile"] = word;
  result[py::str("thread_params")] = params;
  return result;
}

// A wall_thickness of 0 means a solid rod, and a bend_radius of 0 asks for a radius derived from
// the outer diameter.
const ToolDecl kCreatePipe3dDecl{
    "create_pipe_3d",
    {{"session", "KompasSession"},
     {"points", "list[list[float]]"},
     {"outer_diameter", "float"},
     {"wall_thickness", "float", 0.0},
     {"bend_radius", "float", 0.0},
     {"smooth_spline", "bool", false},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Строит гнутую трубу (`wall_thickness > 0`) или круглый пруток по мировым точкам траектории за ОДИН вызов "
    "MCP:\n"
    "3D-ломаная со скруглёнными гибами (`bend_radius`, по умолчанию 0.75 × `outer_diameter`) или сплайн "
    "(`smooth_spline=True`) + кинематическая операция."};

// Sweeps one circle, or two concentric ones for a hollow tube, along a curve through the given
// points. The section lies parallel to a world base plane at the first point, and only the first
// two points decide which one.
py::object create_pipe_3d(py::handle session, py::handle points, py::handle outer_diameter,
                          py::handle wall_thickness, py::handle bend_radius, py::handle smooth_spline,
                          py::handle operation_name) {
  if (point_count(points) < 2) {
    raise_value("Для 3D-трубы укажите минимум 2 точки траектории [[x, y, z], ...].");
  }
  if (le_zero(outer_diameter)) raise_value("Наружный диаметр outer_diameter должен быть > 0.");
  const double od = py_float(outer_diameter), wall = py_float(wall_thickness);
  // Zero is allowed and means a rod. Otherwise the inner diameter must stay above zero: with an
  // outer diameter of 20, a wall of 10 is refused and 9.9 leaves a bore of 0.2.
  if (wall < 0 || (wall > 0 && 2.0 * wall >= od)) raise_value("Толщина стенки wall_thickness должна быть < outer_diameter / 2.");
  check_point_list(points, "points");
  const bool spline = py_truth(smooth_spline);
  // A polyline without a given radius gets bends of 0.75 outer diameters but at least 1 mm: 20
  // gives 15, while 1 gives 1 instead of 0.75. A spline gets 0 by default.
  const double radius = py_float(bend_radius) > 0 ? py_float(bend_radius) : (spline ? 0.0 : std::max(0.75 * od, 1.0));

  py::object curve = shapesmith_fn("create_curve_3d")(session, "points"_a = points,
                                                      "curve_type"_a = spline ? "spline" : "polyline",
                                                      "closed"_a = false, "bend_radius"_a = radius);
  double p0[3], p1[3];
  for (int k = 0; k < 3; ++k) {
    p0[k] = py_float(points[py::int_(0)][py::int_(k)]);
    p1[k] = py_float(points[py::int_(1)][py::int_(k)]);
  }
  const double dx = p1[0] - p0[0], dy = p1[1] - p0[1], dz = p1[2] - p0[2];
  const char* axis;
  double coord, u, v;
  // The section is made normal to the axis along which the first segment travels furthest, which
  // keeps its tilt below 55 degrees. Ties prefer Z, then Y; two equal points also end up at Z. The
  // pair u, v holds the two remaining world coordinates of the first point.
  if (std::fabs(dz) >= std::fabs(dx) && std::fabs(dz) >= std::fabs(dy)) {
    axis = "Z", coord = p0[2], u = p0[0], v = p0[1];
  } else if (std::fabs(dy) >= std::fabs(dx) && std::fabs(dy) >= std::fabs(dz)) {
    axis = "Y", coord = p0[1], u = p0[0], v = p0[2];
  } else {
    axis = "X", coord = p0[0], u = p0[1], v = p0[2];
  }
  py::object plane = world_plane(session, axis, coord, false);
  // The plane depends on the path here, so the change from world to sketch coordinates is left to
  // this helper, where the spring and thread negate Z themselves for their one fixed plane.
  py::object transform = partwright_fn("_transform_shape_world_to_kompas_plane");
  py::list shapes;
  shapes.append(transform(axis, circle(u, v, od)));
  // The second circle becomes the inside of the tube: outer 20 with wall 2 adds a circle of 16.
  if (wall > 0) shapes.append(transform(axis, circle(u, v, od - 2 * wall)));
  py::object sketch = partwright_fn("create_sketch")(session, "shapes"_a = shapes, "plane"_a = plane);
  py::object name = feature_name_or(operation_name, "Pipe3D_D" + g6(od));
  py::object result = shapesmith_fn("sweep_along_path")(session, "sketch_name"_a = sketch[py::str("sketch_name")],
                                                        "path_name"_a = curve[py::str("curve_name")], "cut"_a = false,
                                                        "operation_name"_a = name);
  // The section stays parallel to a base plane; against an oblique first segment it is an ellipse, and
  // the tube comes out thinner than asked. Say by how much.
  const double seg = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Two coinciding first points give no direction, and the division below would be by zero.
  if (seg > 0) {
    const double along = axis[0] == 'Z' ? dz : (axis[0] == 'Y' ? dy : dx);
    // Rounding can push the ratio just above 1, where acos returns nan, hence the cap. A first
    // segment of (3, 0, 10) gives about 0.958 and a tilt of 16.70 degrees, so a 20 mm tube
    // measures about 19.157 mm across its narrow side.
    const double cos_t = std::min(1.0, std::fabs(along) / seg);
    const double theta = std::acos(cos_t) * (180.0 / M_PI);
    // Tilts below a hundredth of a degree are treated as aligned with the axis.
    if (theta >= 0.01) {
      std::string text = "Первый участок траектории наклонён на " + fixed(theta, 2) +
                         "° к нормали плоскости сечения: сечение эллиптическое, наименьший наружный диаметр " +
                         fixed(od * cos_t, 3) + " мм";
      if (wall > 0) text += ", стенка " + fixed(wall * cos_t, 3) + " мм";
      text += ". Начинайте траекторию с участка, параллельного мировой оси X, Y или Z.";
      // A warning already set by the sweep is kept and placed first, since the assignment below
      // would otherwise replace it.
      py::object had = result.attr("get")("warning");
      if (py_truth(had)) text = py_str(had) + " " + text;
      result[py::str("warning")] = text;
    }
  }
  return result;
}

}  // namespace orvela::shapesmith
