// SPDX-License-Identifier: MIT
// place_cylinder_relative: a cylinder along a world axis placed against the part or a recorded feature
// (its circle centred by alignment words across the axis, its start placed along it), built through
// add_cylinder_3d or cut_cylinder_3d, with warnings for three typical placement slips: a cut centred on a
// wall's edge, a vertical hole breaking out of a plate's side, an eyelet wider than its plate.
#include <pybind11/pybind11.h>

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
using pytool::py_format_g;
using pytool::py_str;
using pytool::py_truth;

namespace {

// Computed positions are rounded for messages with r2, while the reference's bounds are printed in
// full with f.
std::string r2(double v) { return py_float_repr(py_round(v, 2)); }
std::string f(double v) { return py_float_repr(v); }

// An alignment word as the eyelet check compares it: stripped and lower-cased text, "" for anything else.
std::string align_text(py::handle align) {
  if (!PyUnicode_Check(align.ptr())) return "";
  return py_lower(py_strip(align.cast<std::string>()));
}

}  // namespace

// With the defaults the cylinder is centred on the reference in X and Y, starts at its lowest Z
// and takes its height as length.
const ToolDecl kPlaceCylinderRelativeDecl{
    "place_cylinder_relative",
    {{"session", "KompasSession"},
     {"diameter", "float"},
     {"axis", "str", "Z"},
     {"length", "Optional[float]", nullptr},
     {"through_all", "bool", false},
     {"ref", "str", "model"},
     {"align_x", "str", "center"},
     {"offset_x", "float", 0.0},
     {"align_y", "str", "center"},
     {"offset_y", "float", 0.0},
     {"align_z", "str", "min"},
     {"offset_z", "float", 0.0},
     {"cut", "bool", false},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Добавляет (`cut=False`) или вырезает (`cut=True`) цилиндр, отверстие, ушко или арочный туннель диаметром "
    "`diameter`\n"
    "вдоль мировой оси `axis` (`'X'`, `'Y'`, `'Z'`) на ТОЧНОМ расстоянии от опорного элемента `ref` (или "
    "`'model'`)!\n"
    "- Для ДВУХ осей, перпендикулярных `axis`, `align` задаёт положение ЦЕНТРА окружности (`'center'`, "
    "`'from_min'` = `ref_min + offset`, `'from_max'` = `ref_max - offset`, `'abs'`).\n"
    "- Для ОСНОВНОЙ оси `axis` `align` задаёт начало цилиндра длиной `length` (`'min'`, `'max'`, `'center'`, "
    "`'on_top'`/`'after'`, `'before'`, `'from_min'`, `'from_max'`, `'abs'`).\n"
    "  Если `through_all=True` и `length` не задан — автоматически режет насквозь!"};

py::object place_cylinder_relative(py::handle session, py::handle diameter, py::handle axis, py::handle length,
                                   py::handle through_all, py::handle ref, py::handle align_x, py::handle offset_x,
                                   py::handle align_y, py::handle offset_y, py::handle align_z, py::handle offset_z,
                                   py::handle cut, py::handle operation_name) {
  // Diameter and axis are checked before the reference is resolved, so a rejected call builds
  // nothing.
  if (not_positive(diameter)) pytool::raise_python(PyExc_ValueError, "Диаметр diameter должен быть > 0.");
  if (!PyUnicode_Check(axis.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(axis) + "' object has no attribute 'strip'");
  }
  const std::string letter = py_upper(py_strip(axis.cast<std::string>()));
  if (letter != "X" && letter != "Y" && letter != "Z") pytool::raise_python(PyExc_ValueError, "axis должен быть 'X', 'Y' или 'Z'.");
  // Index of the cylinder's own axis in the three-element arrays below; the other two indices are
  // the axes across it.
  const int along = letter == "X" ? 0 : letter == "Y" ? 1 : 2;

  py::tuple resolved = resolve_ref_bounds(session, ref);
  py::object box = resolved[0];
  py::object label = resolved[1];
  auto b = [&](const char* key) { return py_float(box[py::str(key)]); };

  // A length within 1e-6 of zero is treated as missing. The sign of a real length is kept in
  // working, because it gives the build direction along the axis.
  const bool length_given = !length.is_none() && std::fabs(py_float(length)) > 1e-6;
  double working = 0.0;
  if (length_given) {
    working = py_float(length);
  } else {
    // Without a length the cylinder is as long as the reference along its axis: 20 for a plate 20
    // thick. A reference that is flat there, 0.001 or less, gets 100, since the builders refuse a
    // zero length.
    const double size = b(along == 0 ? "dx" : along == 1 ? "dy" : "dz");
    working = size > 0.001 ? size : 100.0;
  }

  // These arrays and p share one order, X then Y then Z, and must keep it for the loop to pair
  // each bound with its own alignment and offset.
  const char* lo[3] = {"x0", "y0", "z0"};
  const char* hi[3] = {"x1", "y1", "z1"};
  py::handle aligns[3] = {align_x, align_y, align_z};
  py::handle offsets[3] = {offset_x, offset_y, offset_z};
  double p[3];
  for (int i = 0; i < 3; ++i) {
    py::object lo_v = box[py::str(lo[i])], hi_v = box[py::str(hi[i])];
    // Along the axis the cylinder is placed as a span and p is its start; across the axis p is the
    // circle's centre. The span takes the absolute length, so -5 is aligned like 5 and the sign
    // only turns the build direction.
    p[i] = i == along ? compute_aligned_span(lo_v, hi_v, py::float_(std::fabs(working)), aligns[i], offsets[i])
                      : compute_aligned_point(lo_v, hi_v, aligns[i], offsets[i]);
  }

  const bool is_cut = py_truth(cut);
  // Only a cut with through_all and length None is sent without a length. A cut lacking both gets
  // the working length instead, which satisfies the cutter's demand for a nonzero one.
  const bool through_without_length = is_cut && py_truth(through_all) && length.is_none();
  py::str axis_letter(letter);
  // The three coordinates mean the same to both builders: base centre in world space. through_all
  // has no effect on an added cylinder.
  py::object result =
      is_cut ? cut_cylinder_3d(session, py::float_(p[0]), py::float_(p[1]), py::float_(p[2]), diameter,
                               through_without_length ? py::object(py::none()) : py::object(py::float_(working)),
                               axis_letter, through_all, operation_name)
             : add_cylinder_3d(session, py::float_(p[0]), py::float_(p[1]), py::float_(p[2]), diameter,
                               py::float_(working), axis_letter, operation_name);

  py::dict placement;
  placement["ref"] = label;
  placement["computed_point"] = py::list(py::make_tuple(py_round(p[0], 3), py_round(p[1], 3), py_round(p[2], 3)));
  placement["axis"] = axis_letter;
  // Reports None where the cut got no length, so the reference-sized fallback isn't mistaken for
  // the real depth.
  placement["length"] = through_without_length ? py::object(py::none()) : py::object(py::float_(py_round(working, 3)));
  result[py::str("placement")] = placement;

  const std::string name = py_str(result.attr("get")("operation_name"));
  const std::string ref_label = py_str(label);
  // Reads the result afresh on each call, so it sees warnings from the build as well as from the
  // checks above it. The checks for vertical cylinders use it to leave an earlier warning in
  // place.
  auto has_warning = [&] { return py_truth(result.attr("get")("warning")); };
  auto warn = [&](const std::string& text) { result[py::str("warning")] = py::str(text); };
  const double x = p[0], y = p[1], d = py_float(diameter);

  // A horizontal cut centred within 0.001 of the reference's side removes only half a circle from
  // it: on a wall spanning X 0..100, diameter 20 at X = 0 takes just 0..10. Cuts along Y are
  // tested in X, cuts along X in Y.
  if (is_cut && letter == "Y" && (std::fabs(x - b("x0")) <= 0.001 || std::fabs(x - b("x1")) <= 0.001)) {
    warn("ВНИМАНИЕ: центр выреза '" + name + "' (X=" + r2(x) + ") попал прямо на КРАЙ стенки '" + ref_label +
         "' (X=[" + f(b("x0")) + ".." + f(b("x1")) +
         "]) — откушен край/угол! Если это арка или отверстие внутри стенки, удалите эту операцию и используйте "
         "align_x='center' или специализированный инструмент `cut_arch_3d`!");
  } else if (is_cut && letter == "X" && (std::fabs(y - b("y0")) <= 0.001 || std::fabs(y - b("y1")) <= 0.001)) {
    warn("ВНИМАНИЕ: центр выреза '" + name + "' (Y=" + r2(y) + ") попал прямо на КРАЙ стенки '" + ref_label +
         "' (Y=[" + f(b("y0")) + ".." + f(b("y1")) +
         "]) — откушен край/угол! Если это арка или отверстие внутри стенки, используйте align_y='center' или "
         "`cut_arch_3d`!");
  }
  if (is_cut && letter == "Z" && !has_warning()) {
    const double r = d / 2;
    // The centre must lie over the reference, give or take 0.5. A hole centred farther off isn't
    // taken for a misplaced plate hole.
    const bool on_footprint =
        b("x0") - 0.5 <= x && x <= b("x1") + 0.5 && b("y0") - 0.5 <= y && y <= b("y1") + 0.5;
    // True when the circle passes any side by more than 0.05, so a hole tangent to a side is not
    // reported. On a plate spanning X 0..100, radius 10 at X = 5 reaches -5 and counts.
    const bool reaches_out = x - r < b("x0") - 0.05 || x + r > b("x1") + 0.05 || y - r < b("y0") - 0.05 ||
                             y + r > b("y1") + 0.05;
    if (on_footprint && reaches_out) {
      warn("ВНИМАНИЕ: отверстие '" + name + "' (⌀" + py_format_g(diameter) + ", центр X=" + r2(x) + ", Y=" + r2(y) +
           ", R=" + py_format_g6(r) + ") ПРОРЕЗАЕТ БОКОВОЙ КРАЙ элемента '" + ref_label + "' (X=[" + f(b("x0")) +
           ".." + f(b("x1")) + "], Y=[" + f(b("y0")) + ".." + f(b("y1")) +
           "])! Если отверстие должно быть внутри плиты, проверьте, не перепутаны ли оси X и Y (ширина vs длина) "
           "или величина отступа!");
    }
  }
  if (!is_cut && letter == "Z" && !has_warning()) {
    auto eyelet = [&](const char* size_key, double size) {
      return "ВНИМАНИЕ: диаметр проушины D=" + py_str(diameter) + " мм БОЛЬШЕ ширины плиты '" + ref_label + "' (" +
             size_key + "=" + f(size) + " мм)! Для плавного сопряжения ушка R" + py_format_g6(d / 2) +
             " с плитой ширина плиты должна быть равна D=" + py_str(diameter) + " мм!";
    };
    // Only the plain words 'min' and 'max' mark a cylinder as an eyelet at a plate's end;
    // 'from_min' and 'from_max' do not.
    const std::string ax = align_text(align_x), ay = align_text(align_y);
    // An eyelet at an X end is compared with the plate's width in Y, and one at a Y end with its
    // width in X. The 1 mm allowance means that on a plate 20 wide D = 21 passes and D = 30 is
    // reported. X is tried first, so at most one of the two messages is written.
    if ((ax == "min" || ax == "max") && d > b("dy") + 1.0) {
      warn(eyelet("dy", b("dy")));
    } else if ((ay == "min" || ay == "max") && d > b("dx") + 1.0) {
      warn(eyelet("dx", b("dx")));
    }
  }
  // The builder's own result with placement added, and perhaps a warning; the cylinder stays in
  // the model either way.
  return result;
}

}  // namespace orvela::partwright
