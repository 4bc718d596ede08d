// SPDX-License-Identifier: MIT
// cut_arch_3d: an arched or U-shaped opening through a wall in one call: a floor, straight legs and a
// half-circle vault drawn as a world profile across a horizontal axis and cut along it with
// extrude_world_profile. An arch leaving its wall is reported, and an arch floating well above the
// bottom of a part standing on Z = 0 gets a hint, since openings in drawings usually start at the base.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/tools.h"
#include "partwright/world/world_host.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

using pytool::py_float;
using pytool::py_str;
using pytool::py_truth;

namespace {

// Asks Python itself to compare v with zero, so any numeric object works. A value Python can't
// order against zero, such as a string, leaves a Python error set, which is rethrown here instead
// of being read as false.
bool compares(py::handle v, int op) {
  py::int_ zero(0);
  const int r = PyObject_RichCompareBool(v.ptr(), zero.ptr(), op);
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

// One straight segment in the sketch plane's world coordinates: the first number is world X or Y
// across the wall, the second is world Z.
py::dict line(double x1, double y1, double x2, double y2) {
  py::dict d;
  d["type"] = "line";
  d["x1"] = x1;
  d["y1"] = y1;
  d["x2"] = x2;
  d["y2"] = y2;
  return d;
}

// Rounds for message text only; the geometry never passes through it.
std::string r2(double v) { return py_float_repr(py_round(v, 2)); }

}  // namespace

const ToolDecl kCutArch3dDecl{
    "cut_arch_3d",
    {{"session", "KompasSession"},
     {"radius", "float"},
     {"leg_height", "float", 0.0},
     {"axis", "str", "Y"},
     {"length", "Optional[float]", nullptr},
     {"through_all", "bool", true},
     {"ref", "str", "model"},
     {"align_pos", "str", "center"},
     {"offset_pos", "float", 0.0},
     {"z_bottom", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Вырезает за ОДИН вызов полноценный арочный / U-образный проём (прямые вертикальные стенки высотой "
    "`leg_height`\n"
    "от уровня `z_bottom` + полукруглый свод радиуса `radius` сверху, общая высота проёма = `leg_height + "
    "radius`,\n"
    "ширина проёма = `2 * radius`) вдоль горизонтальной мировой оси `axis` (`'Y'` или `'X'`) относительно "
    "элемента `ref`!\n"
    "- По умолчанию `align_pos='center'` ставит арку СТРОГО ПО ЦЕНТРУ стенки `ref` (с двумя ровными ногами по "
    "бокам!).\n"
    "- Для смещения от края: `align_pos='from_min'` / `'from_max'` + `offset_pos` (расстояние до центра арки)."};

py::object cut_arch_3d(py::handle session, py::handle radius, py::handle leg_height, py::handle axis, py::handle length,
                       py::handle through_all, py::handle ref, py::handle align_pos, py::handle offset_pos,
                       py::handle z_bottom, py::handle operation_name) {
  // Bad numbers and axes are refused before the session is touched, so a rejected call cuts
  // nothing. Legs of exactly 0 are allowed and give a plain half-circle opening.
  if (compares(radius, Py_LE)) pytool::raise_python(PyExc_ValueError, "Радиус арки radius должен быть > 0.");
  if (compares(leg_height, Py_LT)) pytool::raise_python(PyExc_ValueError, "Высота прямых стенок leg_height должна быть >= 0.");
  // A non-string axis must stop here, before the cast below, and raises the AttributeError that
  // calling strip on it in Python would give.
  if (!PyUnicode_Check(axis.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(axis) + "' object has no attribute 'strip'");
  }
  const std::string letter = py_upper(py_strip(axis.cast<std::string>()));
  if (letter != "X" && letter != "Y") {
    pytool::raise_python(PyExc_ValueError,
                 "Ось арочного проёма axis должна быть 'Y' (видна сбоку XZ) или 'X' (видна с торца YZ).");
  }

  py::tuple resolved = resolve_ref_bounds(session, ref);
  py::object box = resolved[0];
  py::object label = resolved[1];
  auto b = [&](const char* key) { return py_float(box[py::str(key)]); };
  const double r = py_float(radius), bottom = py_float(z_bottom), legs = py_float(leg_height);

  // Across the axis: X for an opening along Y, Y for one along X.
  const bool along_y = letter == "Y";
  const char* lo = along_y ? "x0" : "y0";
  const char* hi = along_y ? "x1" : "y1";
  // m is the arch centre across the wall, and the whole profile is laid out as m - r to m + r
  // around it.
  const double m = compute_aligned_point(box[py::str(lo)], box[py::str(hi)], align_pos, offset_pos);
  const double wall_min = b(lo), wall_max = b(hi);
  // The sketch lies on the wall's minimum face along the axis, so a positive extent runs from
  // there through the wall.
  const double plane = along_y ? b("y0") : b("x0");
  // At least 100, however thin the wall: a wall 12 thick gives 100, one 250 thick gives 250.
  const double default_length = std::max(along_y ? b("dy") : b("dx"), 100.0);
  // A length within 1e-6 of zero counts as not given and falls back to the default.
  const bool length_given = !length.is_none() && std::fabs(py_float(length)) > 1e-6;
  const double working = length_given ? py_float(length) : default_length;

  // The height where the legs end and the vault starts, also the centre height of its circle.
  const double top = bottom + legs;
  // Legs this short would be degenerate segments, so they are dropped and the vault closes
  // straight onto the floor.
  const bool with_legs = legs > 0.00001;
  py::list profile;
  // The segments run head to tail as one closed contour. With m = 50, r = 10, bottom = 0 and legs
  // = 20: floor (40, 0) to (60, 0), right leg up to (60, 20), arc over (50, 30) to (40, 20), left
  // leg back to (40, 0).
  profile.append(line(m - r, bottom, m + r, bottom));
  if (with_legs) profile.append(line(m + r, bottom, m + r, top));
  py::dict vault;
  vault["type"] = "arc_3points";
  vault["x1"] = m + r;
  vault["y1"] = top;
  vault["xm"] = m;
  // The middle point lies r above the centre, which selects the upper half of the circle.
  vault["ym"] = top + r;
  vault["x2"] = m - r;
  vault["y2"] = top;
  profile.append(vault);
  if (with_legs) profile.append(line(m - r, top, m - r, bottom));

  const bool all_through = py_truth(through_all);
  // Zero is sent only when through_all is set and length is None. An explicit length is still
  // passed on, and length = 0 sends the default length.
  const double extent = all_through && length.is_none() ? 0.0 : working;
  py::object name =
      feature_name_or(operation_name, [&] { return "ArchCut_R" + py_format_g6(r) + "_H" + py_format_g6(legs); });
  py::object result = extrude_world_profile(session, py::str(letter), py::float_(plane), profile,
                                            py::float_(extent), py::bool_(true), through_all, py::bool_(false), name);

  py::dict placement;
  placement["ref"] = label;
  placement["axis"] = py::str(letter);
  placement["arch_center_pos"] = py_round(m, 3);
  placement["arch_span"] = py::list(py::make_tuple(py_round(m - r, 3), py_round(m + r, 3)));
  placement["z_bottom"] = py_round(bottom, 3);
  placement["z_arc_center"] = py_round(top, 3);
  placement["z_top"] = py_round(top + r, 3);
  result[py::str("placement")] = placement;

  // The 0.001 margin lets an arch touch the wall's edge unreported. On a wall 0..100, r = 10 at m
  // = 5 starts at -5 and is reported. The cut stays in the model, and the early return keeps the
  // hint below from joining the warning.
  if (m - r < wall_min - 0.001 || m + r > wall_max + 0.001) {
    result[py::str("warning")] =
        py::str("ВНИМАНИЕ: арка [" + r2(m - r) + ".." + r2(m + r) + "] вышла за пределы стенки '" + py_str(label) +
                "' [" + py_float_repr(wall_min) + ".." + py_float_repr(wall_max) +
                "]! Проверьте ось axis ('X' или 'Y') и align_pos.");
    return result;
  }
  if (bottom > 0.01) {
    // A missing or empty bounding box becomes an empty dict, so the lowest point then counts as 0
    // and the hint can still appear.
    py::object model_box = result.attr("get")("bounding_box");
    if (!py_truth(model_box)) model_box = py::dict();
    py::object low = model_box.attr("get")("min");
    const double lowest = py_truth(low) ? py_float(low[py::int_(2)]) : 0.0;
    // A part with its bottom at Z = 0 and an arch from 15 gets the hint; an arch from 5 doesn't.
    if (std::fabs(lowest) < 0.01 && bottom >= 10.0) {
      result[py::str("note")] =
          py::str("Подсказка: арка построена от z_bottom=" + r2(bottom) + " до z_top=" + r2(top + r) +
                  ". Если на чертеже арочный проём открыт в самом низу основания детали — используйте z_bottom=0!");
    }
  }
  return result;
}

}  // namespace orvela::partwright
