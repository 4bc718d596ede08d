// SPDX-License-Identifier: MIT
// The host's curve features: cylindrical and conic spirals, 3D splines and polylines, and the lookup of
// a path by the name the model tree shows. Curves make no body, so nothing is recorded or measured.
#include <pybind11/pybind11.h>

#include <cmath>
#include <string>

#include "common/pycompat.h"
#include "tooling/py_attrs.h"
#include "tooling/pytool.h"
#include "shapesmith/tool_support.h"
#include "shapesmith/tools.h"

namespace orvela::shapesmith {

namespace {

// Compares by Python's rules, before any conversion to double. NaN answers false both here and in
// usable, so the two are not exact opposites.
bool not_positive(py::handle v) { return py_compare(v, py::int_(0), Py_LE); }
// None is ruled out first, because ordering None against a number raises TypeError in Python.
bool usable(py::handle v) { return !v.is_none() && py_compare(v, py::int_(0), Py_GT); }

// Gives names and keywords one form for comparison, so " Poly " equals "poly". The method argument
// only fills the AttributeError text for a value that is not a string.
std::string text_lower_stripped(py::handle v, const char* method) {
  if (!PyUnicode_Check(v.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(v) + "' object has no attribute '" + method + "'");
  }
  return py_lower(py_strip(v.cast<std::string>()));
}

}  // namespace

const ToolDecl kCreateSpiral3dDecl{
    "create_spiral_3d",
    {{"session", "KompasSession"},
     {"diameter", "float"},
     {"turns", "float", 5.0},
     {"pitch", "Optional[float]", nullptr},
     {"height", "Optional[float]", nullptr},
     {"top_diameter", "Optional[float]", nullptr},
     {"plane", "str", "XOY"},
     {"center_x", "float", 0.0},
     {"center_y", "float", 0.0},
     {"right_hand", "bool", true},
     {"direction_up", "bool", true},
     {"start_angle_deg", "float", 0.0},
     {"name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Создаёт 3D цилиндрическую или коническую спираль (`o3d_cylindricSpiral` / `o3d_conicSpiral`)\n"
    "для построения пружин, шнеков, винтов и физической 3D-резьбы!"};

// Checks the sizes, fills in the host's spiral definition, then creates it. Pitch, height and
// turns are tied by height = pitch * turns, so one of pitch and height is enough.
py::object create_spiral_3d(py::handle session, py::handle diameter, py::handle turns, py::handle pitch,
                            py::handle height, py::handle top_diameter, py::handle plane, py::handle center_x,
                            py::handle center_y, py::handle right_hand, py::handle direction_up,
                            py::handle start_angle_deg, py::handle name) {
  if (not_positive(diameter)) raise_value("Диаметр спирали diameter должен быть > 0.");
  if (not_positive(turns)) raise_value("Число витков turns должно быть > 0.");
  // Both are optional in the signature, so this is where at least one positive value is enforced.
  // If both are given, pitch wins and height is ignored.
  if (!usable(pitch) && !usable(height)) raise_value("Укажите положительный шаг pitch > 0 или высоту height > 0.");
  const double n_turns = py_float(turns);
  // The cap is tested before the session is touched, so a refused call leaves no half-made entity.
  if (n_turns > kMaxSpiralTurns) raise_too_many_turns("turns", n_turns);

  py::tuple top = session.attr("get_top_part")();
  py::object part = top[2];
  session.attr("clear_errors")();
  // The first item is the plane entity for SetPlane, the second goes back to the caller in the
  // reply.
  py::tuple resolved = partwright_fn("_resolve_base_plane_entity")(session, part, "plane"_a = plane);
  const double d = py_float(diameter);
  // Diameters that differ by no more than 0.0001 make a cylinder: 20 with a top of 20.00005 is
  // cylindrical, and the reply then gives 20 for both.
  const bool conic = !top_diameter.is_none() && std::fabs(py_float(top_diameter) - d) > 0.0001;
  py::object c3d = session.attr("c3d");
  py::object type = conic ? c3d.attr("o3d_conicSpiral") : c3d.attr("o3d_cylindricSpiral");
  py::object entity = part.attr("NewEntity")(type);
  py::object def = entity.attr("GetDefinition")();
  def.attr("SetPlane")(resolved[0]);
  def.attr("SetLocation")(py_float(center_x), py_float(center_y));
  def.attr("firstAngle") = py_float(start_angle_deg);
  def.attr("turnDir") = py_truth(right_hand);
  def.attr("buildDir") = py_truth(direction_up);
  // Pitch 4 with 5 turns gives a height of 20; without a usable pitch, height 30 with 6 turns
  // gives a step of 5. Turns were checked to be positive, so the division is defined.
  double step, total;
  if (usable(pitch)) {
    step = py_float(pitch);
    total = step * n_turns;
  } else {
    total = py_float(height);
    step = total / n_turns;
  }
  def.attr("buildMode") = 0;
  def.attr("turn") = n_turns;
  def.attr("step") = step;
  def.attr("height") = total;
  const double top_d = conic ? py_float(top_diameter) : d;
  if (conic) {
    def.attr("initialDiamType") = 0;
    def.attr("initialDiam") = d;
    def.attr("terminalDiamType") = 0;
    def.attr("terminalDiam") = top_d;
  } else {
    def.attr("diamType") = 0;
    def.attr("diam") = d;
  }
  // The fallback name carries the two diameters for a cone, and diameter and pitch for a cylinder.
  // The definition and the name are set before create_or_raise builds the entity.
  py::object spiral_name =
      feature_name_or(name, conic ? "ConicSpiral_D" + g6(d) + "_" + g6(top_d) : "Spiral_D" + g6(d) + "_P" + g6(step));
  entity.attr("name") = spiral_name;
  create_or_raise(session, entity, "Не удалось построить 3D-спираль '" + py_str(spiral_name) + "'. ");
  // Pitch and height are rounded in the reply only: height 10 over 3 turns reports 3.3333, while
  // the host got the full quotient.
  return pytool::ToolResult("ok")
      .set("spiral_name", spiral_name)
      .set("kind", conic ? "conic" : "cylindric")
      .set("plane", py::object(resolved[1]))
      .set("diameter", d)
      .set("top_diameter", top_d)
      .set("turns", n_turns)
      .set("pitch", py_round(step, 4))
      .set("height", py_round(total, 4))
      .set("right_hand", py_truth(right_hand))
      .dict();
}

const ToolDecl kFindPathEntityDecl{"_find_path_entity",
                                   {{"session", "KompasSession"}, {"part5", "Any"}, {"path_name", "str"}},
                                   "Any",
                                   "Находит траекторию (спираль, 3D-сплайн, 3D-полилинию или 2D-эскиз) по имени."};

// Searches type by type in the order of the array, so a spiral is found before a sketch of the
// same name, whichever was made later. Case and outer spaces are ignored.
py::object find_path_entity(py::handle session, py::handle part5, py::handle path_name) {
  const std::string key = text_lower_stripped(path_name, "strip");
  py::object c3d = session.attr("c3d");
  // Every type is read before any collection, so a constant set that lacks one fails the same way
  // whatever the name.
  const py::object types[] = {c3d.attr("o3d_cylindricSpiral"), c3d.attr("o3d_conicSpiral"), c3d.attr("o3d_spline"),
                              c3d.attr("o3d_polyline"), c3d.attr("o3d_sketch")};
  for (const auto& type : types) {
    py::object coll = part5.attr("EntityCollection")(type);
    if (coll.is_none()) continue;
    const long long count = py::int_(coll.attr("GetCount")()).cast<long long>();
    // Walking down from the last index makes the highest-placed entity win among equal names of
    // one type. The signed counter lets an empty collection start at -1 and skip the loop.
    for (long long i = count - 1; i >= 0; --i) {
      py::object ent = coll.attr("GetByIndex")(i);
      if (ent.is_none()) continue;
      py::object n = pytool::attr_or(ent, "name", py::none());
      const std::string have = py_truth(n) ? py_lower(py_strip(py_str(n))) : std::string();
      if (have == key) return ent;
    }
  }
  // The message quotes the name as the caller wrote it, not the lower-cased key. raise_value must
  // not return, since no value follows it.
  raise_value("Траектория '" + py_str(path_name) + "' не найдена среди спиралей, 3D-кривых и эскизов модели.");
}

const ToolDecl kCreateCurve3dDecl{
    "create_curve_3d",
    {{"session", "KompasSession"},
     {"points", "list[list[float]]"},
     {"curve_type", "str", "spline"},
     {"closed", "bool", false},
     {"bend_radius", "float", 0.0},
     {"name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Строит 3D-кривую в мировых координатах: сплайн через точки (`curve_type=\"spline\"`) или ломаную "
    "(`curve_type=\"polyline\"`)\n"
    "со скруглёнными углами радиусом `bend_radius` (четвёртое значение точки `[x, y, z, r]` задаёт свой радиус "
    "вершины) — траектория для `sweep_along_path`."};

// Validates every point before reaching the host, then adds the vertices in the given order and
// creates the curve.
py::object create_curve_3d(py::handle session, py::handle points, py::handle curve_type, py::handle closed,
                           py::handle bend_radius, py::handle name) {
  if (point_count(points) < 2) raise_value("Передайте минимум 2 мировые 3D-точки [[x, y, z], ...].");
  // Numbering starts at zero, so in [[0, 0, 0], [1, 2]] the message names point #1. Text is
  // refused separately because "abc" is also a sequence of length three.
  size_t index = 0;
  for (py::handle p : points) {
    // A point that is no sequence at all has fewer than three values too.
    if (!PySequence_Check(p.ptr()) || PyUnicode_Check(p.ptr()) || py::len(p) < 3) {
      raise_value("Точка #" + std::to_string(index) + " должна иметь [x, y, z], получено " + py_str(p) + ".");
    }
    ++index;
  }
  check_point_list(points, "points");

  py::tuple top = session.attr("get_top_part")();
  py::object part = top[2];
  session.attr("clear_errors")();
  py::object c3d = session.attr("c3d");
  const std::string word = text_lower_stripped(curve_type, "strip");
  // Three spellings select a polyline; any other word gives a spline without an error.
  const bool polyline = word == "polyline" || word == "line" || word == "poly";
  py::object entity = part.attr("NewEntity")(polyline ? c3d.attr("o3d_polyline") : c3d.attr("o3d_spline"));
  py::object def = entity.attr("GetDefinition")();
  const bool is_closed = py_truth(closed);
  def.attr("closed") = is_closed;
  const size_t n = py::len(points);
  size_t i = 0;
  for (py::handle p : points) {
    const double x = py_float(p[py::int_(0)]), y = py_float(p[py::int_(1)]), z = py_float(p[py::int_(2)]);
    double radius = 0.0;
    if (polyline) {
      // In an open line of four points, only points 1 and 2 are corners; a closed one has a corner
      // at each point. A fourth value overrides this and bend_radius, even when it is 0, which
      // keeps that vertex sharp. Splines pass 0.0 throughout.
      const bool corner = is_closed || (i > 0 && i + 1 < n);
      if (py::len(p) >= 4) radius = py_float(p[py::int_(3)]);
      else if (corner) radius = py_float(bend_radius);
    }
    def.attr("AddVertex")(x, y, z, radius);
    ++i;
  }
  py::object curve_name =
      feature_name_or(name, std::string(polyline ? "Polyline3D_" : "Spline3D_") + std::to_string(n) + "pts");
  entity.attr("name") = curve_name;
  create_or_raise(session, entity, "Не удалось построить 3D-кривую '" + py_str(curve_name) + "'. ");
  return pytool::ToolResult("ok")
      .set("curve_name", curve_name)
      .set("curve_type", polyline ? "polyline" : "spline")
      .set("points_count", n)
      .set("closed", is_closed)
      .dict();
}

}  // namespace orvela::shapesmith
