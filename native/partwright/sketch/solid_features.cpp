// SPDX-License-Identifier: MIT
// Extrusion, cut extrusion and revolution of a sketch of the active part, and the direction words they
// share. Each builds at most one feature: the part's NewEntity with the feature type, the definition
// filled, the entity named, Create(); a false Create() is the host's refusal and becomes a runtime error
// with the host's last error text (or the tool's own hint). Nothing made before a failure is removed.
// Numbers that reach the host's geometry are refused before any host call when they are not finite.
#include <cmath>
#include <string>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
#include "partwright/sketch/direction_words.h"
#include "partwright/sketch/sketch_host.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_compare;
using pytool::py_float;
using pytool::py_format_g;
using pytool::py_str;
using pytool::py_truth;

// Turns a sketch of the active part into an extrusion, a cut or a revolution. The three builders
// share one path: find the part and the sketch, pick a feature type, fill the definition, call
// Create(), then rebuild and report the part's box. parse_direction turns the caller's word into a
// host constant, and each builder compares that constant to decide which sides get parameters. The
// session's errors are cleared before the feature is set up, so the text read after a refused
// Create() belongs to this operation.
bool is_nan_number(py::handle v) {
  PyObject* f = PyNumber_Float(v.ptr());
  // A value that does not convert to a float counts as not NaN, and the Python error is cleared
  // here; otherwise it would stay pending and surface in a later, unrelated Python call.
  if (!f) {
    PyErr_Clear();
    return false;
  }
  const bool nan = std::isnan(PyFloat_AS_DOUBLE(f));
  Py_DECREF(f);
  return nan;
}

// `name or default`: a name false as a value gives the default name.
py::object part_of(py::handle session) {
  // The part is the third item of the tuple get_top_part returns.
  py::tuple top = session.attr("get_top_part")();
  return top[2];
}

// Compares by Python equality, not identity, since each read of a constant from the session's set
// may give a new object.
bool same(py::handle a, py::handle b) { return py_compare(a, b, Py_EQ); }

}  // namespace

const ToolDecl kParseDirectionDecl{"_parse_direction", {{"c3d", "Any"}, {"direction", "str"}}, "int", std::nullopt};

// Matches on the trimmed, lower-cased word, but the error message quotes the value as the caller
// passed it. The constant is read from the given set by name, so no numeric host value is fixed
// here.
py::object parse_direction(py::handle c3d_set, py::handle direction) {
  const std::string word = py_lower(stripped_text_or(direction, "normal"));
  const auto kind = direction_kind(word);
  if (!kind) pytool::raise_python(PyExc_ValueError, unknown_direction_message(message_value(direction)));
  return c3d_set.attr(direction_constant_name(*kind));
}

const ToolDecl kExtrudeSketchDecl{
    "extrude_sketch",
    {{"session", "KompasSession"},
     {"depth", "float"},
     {"sketch_name", "Optional[str]", nullptr},
     {"direction", "str", "normal"},
     {"depth2", "float", 0.0},
     {"draft_angle_deg", "float", 0.0},
     {"draft_outward", "bool", false},
     {"thin_wall_thickness", "Optional[float]", nullptr},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Выдавливает эскиз с добавлением материала (автоматически выбирает baseExtrusion для первого тела\n"
    "или bossExtrusion для приклеивания к существующему телу)."};

// Adds material: a base extrusion when the part has no solid body yet, a boss extrusion otherwise.
// depth2 matters only for the two-sided direction, and the thin-wall parameters are set only for a
// thickness above zero.
py::object extrude_sketch(py::handle session, py::handle depth, py::handle sketch_name, py::handle direction,
                          py::handle depth2, py::handle draft_angle_deg, py::handle draft_outward,
                          py::handle thin_wall_thickness, py::handle operation_name) {
  py::int_ zero(0);
  // NaN answers false to every ordering comparison, so `depth <= 0` alone would let it through; it
  // needs its own test and gets the same message.
  if (py_compare(depth, zero, Py_LE) || is_nan_number(depth)) {
    pytool::raise_python(PyExc_ValueError, "Глубина выдавливания depth должна быть > 0 (получено " + message_value(depth) + ").");
  }
  // The other numbers are checked where the tool is defined (tool_numbers_check).
  refuse_unusable_number(depth, "depth");

  py::object part = part_of(session);
  session.attr("clear_errors")();
  py::object sketch = find_sketch_entity(session, part, sketch_name);
  py::object c3d_set = session.attr("c3d");
  // Asked before the new entity exists, and kept: the same answer later selects the default name
  // prefix and the operation_kind reported.
  const bool base = !has_solid_body(session, part);
  py::object entity = part.attr("NewEntity")(c3d_set.attr(base ? "o3d_baseExtrusion" : "o3d_bossExtrusion"));
  py::object definition = entity.attr("GetDefinition")();
  py::object dt = parse_direction(c3d_set, direction);
  definition.attr("directionType") = dt;
  definition.attr("SetSketch")(sketch);

  py::object blind = c3d_set.attr("etBlind");
  const double d = py_float(depth);
  const double draft = py_float(draft_angle_deg);
  const bool outward = py_truth(draft_outward);
  py::object set_side = definition.attr("SetSideParam");
  // The first argument of SetSideParam selects the side: true for the normal side, false for the
  // reverse one.
  if (same(dt, c3d_set.attr("dtNormal"))) {
    set_side(true, blind, d, draft, outward);
  } else if (same(dt, c3d_set.attr("dtReverse"))) {
    set_side(false, blind, d, draft, outward);
  } else if (same(dt, c3d_set.attr("dtMiddlePlane"))) {
    // The host splits a middle-plane depth about the sketch itself: one call with the whole depth.
    set_side(true, blind, d, draft, outward);
  } else if (same(dt, c3d_set.attr("dtBoth"))) {
    set_side(true, blind, d, draft, outward);
    // Without a depth2 above zero the second side repeats the first. Depth 10 with depth2 4 gives
    // 10 and 4, while depth2 0 gives 10 on each side, 20 in all. The draft settings are shared by
    // both sides.
    const double second = above_zero(depth2) ? py_float(depth2) : d;
    set_side(false, blind, second, draft, outward);
  }
  // None is tested first because it means no thin wall and has no order against zero. Zero or a
  // negative thickness also leaves the extrusion solid.
  if (!thin_wall_thickness.is_none() && above_zero(thin_wall_thickness)) {
    const double t = py_float(thin_wall_thickness);
    definition.attr("SetThinParam")(true, c3d_set.attr("dtNormal"), t, t);
  }

  // The default name carries the depth: 25 on a part without a body gives BaseExtrude_25.
  py::object name = feature_name_or(operation_name, (base ? "BaseExtrude_" : "BossExtrude_") + py_format_g(depth));
  entity.attr("name") = name;
  if (!py_truth(entity.attr("Create")())) {
    const std::string text = host_error_or(session, "Проверьте замкнутость и отсутствие самопересечений эскиза.");
    // The contour warnings are keyed by sketch name. If one was kept for this sketch it is
    // appended to the error, since an open or faulty contour may explain the refusal; with no
    // entry, get returns None and nothing is added.
    py::object used = attr_or(sketch, "name", py::str(""));
    std::string diagnosis;
    py::object warning = sketch_contour_warnings().attr("get")(used);
    if (py_truth(warning)) diagnosis = " | ДИАГНОСТИКА ЭСКИЗА '" + py_str(used) + "': " + py_str(warning);
    pytool::raise_python(PyExc_RuntimeError, "Операция выдавливания '" + py_str(name) + "' не выполнена. " + text + diagnosis);
  }
  // The rebuild comes before the bounding box is read below, so that the box reflects the new
  // feature.
  part.attr("RebuildModel")();

  pytool::ToolResult r("ok");
  r.set("operation_name", name);
  r.set("operation_kind", std::string(base ? "base_extrusion" : "boss_extrusion"));
  // Reports the name of the sketch entity actually found, not the argument, so a caller who gave
  // no sketch_name learns which one was used.
  r.set("sketch_used", attr_or(sketch, "name", py::str("")));
  r.set("depth", py::float_(d));
  r.set("direction", direction);
  r.set("bounding_box", get_bounding_box(session, part));
  return r.dict();
}

const ToolDecl kCutExtrudeSketchDecl{
    "cut_extrude_sketch",
    {{"session", "KompasSession"},
     {"depth", "Optional[float]", nullptr},
     {"through_all", "bool", false},
     {"sketch_name", "Optional[str]", nullptr},
     {"direction", "str", "reverse"},
     {"draft_angle_deg", "float", 0.0},
     {"draft_outward", "bool", false},
     {"operation_name", "Optional[str]", nullptr},
     {"allow_auto_flip", "bool", true}},
    "dict[str, Any]",
    "Вырезает материал выдавливанием эскиза (на глубину depth или насквозь through_all=True)."};

// Removes material, either to a depth or through everything. A refused one-sided cut is tried once
// more on the opposite side when allow_auto_flip is true; the direction in the result then tells
// the caller that this happened.
py::object cut_extrude_sketch(py::handle session, py::handle depth, py::handle through_all, py::handle sketch_name,
                              py::handle direction, py::handle draft_angle_deg, py::handle draft_outward,
                              py::handle operation_name, py::handle allow_auto_flip) {

  py::object part = part_of(session);
  // A cut needs material to remove, so a part without a body is refused before any feature is
  // requested.
  if (!has_solid_body(session, part)) {
    pytool::raise_python(PyExc_ValueError, "Невозможно выполнить вырезание: в детали ещё нет базового твёрдого тела.");
  }
  session.attr("clear_errors")();
  py::object sketch = find_sketch_entity(session, part, sketch_name);
  py::object c3d_set = session.attr("c3d");
  py::object entity = part.attr("NewEntity")(c3d_set.attr("o3d_cutExtrusion"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("cut") = true;
  py::object dt = parse_direction(c3d_set, direction);
  definition.attr("directionType") = dt;
  definition.attr("SetSketch")(sketch);

  const bool through = py_truth(through_all);
  py::object end_type = c3d_set.attr(through ? "etThroughAll" : "etBlind");
  const bool depth_given = !depth.is_none() && above_zero(depth);
  // The host wants a depth even for a cut through everything.
  const double cut_depth = depth_given ? py_float(depth) : 100.0;
  // This check keeps the substitute depth of 100 out of blind cuts: it can go on only with
  // through_all. A through cut given depth 5 passes 5 to the host.
  if (!through && !depth_given) pytool::raise_python(PyExc_ValueError, "Укажите depth > 0 либо установите through_all=True.");

  const double draft = py_float(draft_angle_deg);
  const bool outward = py_truth(draft_outward);
  py::object set_side = definition.attr("SetSideParam");
  py::object normal = c3d_set.attr("dtNormal"), reverse = c3d_set.attr("dtReverse");
  // Only these two directions have an opposite side left to try, so this decides whether the retry
  // below may run.
  const bool one_sided = same(dt, normal) || same(dt, reverse);
  if (same(dt, normal)) {
    set_side(true, end_type, cut_depth, draft, outward);
  } else if (same(dt, reverse)) {
    set_side(false, end_type, cut_depth, draft, outward);
  } else if (same(dt, c3d_set.attr("dtBoth")) || same(dt, c3d_set.attr("dtMiddlePlane"))) {
    // Both two-sided kinds send the whole cut_depth to each side; unlike extrude_sketch, there is
    // no separate second depth.
    set_side(true, end_type, cut_depth, draft, outward);
    set_side(false, end_type, cut_depth, draft, outward);
  }

  // A blind cut of depth 5 is named CutExtrude_5. Through cuts have one fixed default name, so it
  // does not tell several of them apart.
  py::object name = feature_name_or(operation_name, through ? std::string("CutThroughAll")
                                                         : "CutExtrude_" + py_format_g6(cut_depth));
  entity.attr("name") = name;

  // Shared by the first attempt and the flipped one, which differ only in the direction word. For
  // a through cut depth is reported as None, because the number sent to the host does not describe
  // the cut.
  auto result = [&](py::object direction_word) {
    part.attr("RebuildModel")();
    pytool::ToolResult r("ok");
    r.set("operation_name", name);
    r.set("sketch_used", attr_or(sketch, "name", py::str("")));
    r.set("through_all", through_all);
    r.set("depth", through ? py::object(py::none()) : py::object(py::float_(cut_depth)));
    r.set("direction", direction_word);
    r.set("bounding_box", get_bounding_box(session, part));
    return r.dict();
  };
  if (py_truth(entity.attr("Create")())) return result(py::reinterpret_borrow<py::object>(direction));

  // Read before the retry, so if both attempts fail the error raised carries the text of the first
  // refusal, for the direction the caller asked for.
  const std::string text = host_error_or(session, "");
  if (py_truth(allow_auto_flip) && one_sided) {
    // A one-sided cut that finds no material on its side usually meant the other side.
    const bool to_normal = !same(dt, normal);
    // The retry reuses the same entity, with its sketch and name, and changes both the direction
    // type and the side. A refused default cut, "reverse", is thus tried on the normal side and on
    // success reports auto_flipped_to_normal.
    definition.attr("directionType") = to_normal ? normal : reverse;
    set_side(to_normal, end_type, cut_depth, draft, outward);
    if (py_truth(entity.attr("Create")())) {
      return result(py::str(std::string("auto_flipped_to_") + (to_normal ? "normal" : "reverse")));
    }
  }
  pytool::raise_python(PyExc_RuntimeError, "Операция вырезания '" + py_str(name) + "' не выполнена. " + text);
}

const ToolDecl kRevolveSketchDecl{
    "revolve_sketch",
    {{"session", "KompasSession"},
     {"angle_deg", "float", 360.0},
     {"cut", "bool", false},
     {"sketch_name", "Optional[str]", nullptr},
     {"direction", "str", "normal"},
     {"toroid_shape", "bool", false},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Строит тело вращения (или вырез вращением при cut=True) вокруг осевой линии (style=3) в эскизе."};

// Adds or removes a body of revolution, with the total angle kept at angle_deg whatever the
// direction.
py::object revolve_sketch(py::handle session, py::handle angle_deg, py::handle cut, py::handle sketch_name,
                          py::handle direction, py::handle toroid_shape, py::handle operation_name) {
  // Zero is refused and a full 360 accepted. Infinity fails the upper bound, but NaN passes both
  // comparisons and needs the separate test.
  if (py_compare(angle_deg, py::int_(0), Py_LE) || py_compare(angle_deg, py::float_(360.0), Py_GT) ||
      is_nan_number(angle_deg)) {
    pytool::raise_python(PyExc_ValueError,
                 "Угол вращения angle_deg должен быть в диапазоне (0, 360], получено " + message_value(angle_deg) + ".");
  }
  py::object part = part_of(session);
  const bool has_body = has_solid_body(session, part);
  const bool cutting = py_truth(cut);
  if (cutting && !has_body) {
    pytool::raise_python(PyExc_ValueError, "Невозможно выполнить вырез вращением (cut=True): в детали ещё нет твёрдого тела.");
  }
  session.attr("clear_errors")();
  py::object sketch = find_sketch_entity(session, part, sketch_name);
  py::object c3d_set = session.attr("c3d");
  // Cutting takes precedence, and the check above has already ensured a body for it. Without cut,
  // an existing body selects the boss type and an empty part the base type.
  const char* type = cutting ? "o3d_cutRotated" : has_body ? "o3d_bossRotated" : "o3d_baseRotated";
  py::object entity = part.attr("NewEntity")(c3d_set.attr(type));
  py::object definition = entity.attr("GetDefinition")();
  py::object dt = parse_direction(c3d_set, direction);
  definition.attr("directionType") = dt;
  definition.attr("toroidShapeType") = py_truth(toroid_shape);
  definition.attr("SetSketch")(sketch);

  const double angle = py_float(angle_deg);
  py::object set_side = definition.attr("SetSideParam");
  if (same(dt, c3d_set.attr("dtNormal"))) {
    set_side(true, angle);
  } else if (same(dt, c3d_set.attr("dtReverse"))) {
    set_side(false, angle);
  } else {
    // The two-sided directions split the angle evenly: 90 becomes 45 on each side. Passing the
    // whole angle twice would sweep 180, and a full turn would overlap itself.
    set_side(true, angle * 0.5);
    set_side(false, angle * 0.5);
  }

  py::object name = feature_name_or(operation_name, (cutting ? "CutRevolve_" : "Revolve_") + py_format_g(angle_deg));
  entity.attr("name") = name;
  if (!py_truth(entity.attr("Create")())) {
    // The hint stands in when the host gives no error text of its own.
    const std::string text = host_error_or(
        session,
        "Убедитесь, что в эскизе есть ровно одна осевая линия (type='centerline' / style=3) и замкнутый контур не "
        "пересекает ось.");
    pytool::raise_python(PyExc_RuntimeError, "Операция вращения '" + py_str(name) + "' не выполнена. " + text);
  }
  part.attr("RebuildModel")();

  pytool::ToolResult r("ok");
  r.set("operation_name", name);
  // cut is echoed as the caller passed it, while the angle below is the converted float that was
  // sent to the host.
  r.set("cut", cut);
  r.set("angle_deg", py::float_(angle));
  r.set("sketch_used", attr_or(sketch, "name", py::str("")));
  r.set("bounding_box", get_bounding_box(session, part));
  return r.dict();
}

}  // namespace orvela::partwright
