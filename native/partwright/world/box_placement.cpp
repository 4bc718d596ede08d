// SPDX-License-Identifier: MIT
// place_box_relative: a block of given size added or cut at a position stated against a reference (the
// whole part or a recorded feature), axis by axis by alignment keywords and offsets, built through
// add_box_3d or cut_box_3d. An added block standing over a small cut or hole made earlier is reported:
// it usually means the base plate is too short or a tower is offset wrongly, and the hole is now capped.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <string>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
#include "partwright/tools.h"
#include "partwright/world/world_host.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

using pytool::py_float;
using pytool::py_str;
using pytool::py_dict_get;
using pytool::py_truth;

namespace {

// The first small recorded cut the block [x0, x0+dx] x [y0, y0+dy] stands over in plan, as a warning.
std::string stand_over_warning(py::handle session, py::handle result, double x0, double y0, double dx, double dy) {
  // Runs after the block is built. Recorded features are kept per document, so a document with no
  // records gives no warning.
  py::tuple top = session.attr("get_top_part")();
  py::dict registry = feature_layout_registry();
  py::str key = doc_key(top[1]);
  if (!registry.contains(key)) return "";
  // The name reported by the build, which may differ from the requested one. It serves both to
  // skip the block's own record and to name it in the message.
  py::object made = py_dict_get(result, "operation_name");
  py::object new_name = py_truth(made) ? made : py::object(py::str(""));
  // Returns at the first match in the registry's order, so a block over several holes names just
  // one of them.
  for (auto item : py::reinterpret_borrow<py::dict>(registry[key])) {
    py::handle name = item.first;
    py::handle entry = item.second;
    // Records without the cut flag are solid features, and standing on those is normal.
    if (name.equal(new_name) || !py_truth(py_dict_get(entry, "cut"))) continue;
    auto e = [&](const char* k) { return py_float(entry[py::str(k)]); };
    // Overlap of two intervals: the smaller end minus the larger start, negative when they are
    // apart. A block over X 0..50 and a hole over 40..60 give 50 - 40 = 10.
    const double ox = std::min(x0 + dx, e("x1")) - std::max(x0, e("x0"));
    const double oy = std::min(y0 + dy, e("y1")) - std::max(y0, e("y0"));
    // Both overlaps must exceed 1 mm, so touching or grazing a cut isn't reported, and a cut
    // longer than 60 in X or Y is not treated as a small hole. Heights are not compared.
    if (ox > 1.0 && oy > 1.0 && e("dx") <= 60 && e("dy") <= 60) {
      auto r3 = [](double v) { return py_float_repr(py_round(v, 3)); };
      auto f = [](double v) { return py_float_repr(v); };
      return "ВНИМАНИЕ: элемент '" + py_str(new_name) + "' (X=[" + r3(x0) + ".." + r3(x0 + dx) + "], Y=[" + r3(y0) +
             ".." + r3(y0 + dy) + "]) НАЕХАЛ на уже существующий вырез/отверстие '" + py_str(name) + "' (X=[" +
             f(e("x0")) + ".." + f(e("x1")) + "], Y=[" + f(e("y0")) + ".." + f(e("y1")) +
             "])! Проверьте длину базовой плиты (возможно плита слишком короткая) или смещение башни!";
    }
  }
  return "";
}

}  // namespace

// With the defaults the block sits on top of the reference, its low X and Y sides flush with the
// reference's.
const ToolDecl kPlaceBoxRelativeDecl{
    "place_box_relative",
    {{"session", "KompasSession"},
     {"dx", "float"},
     {"dy", "float"},
     {"dz", "float"},
     {"ref", "str", "model"},
     {"align_x", "str", "min"},
     {"offset_x", "float", 0.0},
     {"align_y", "str", "min"},
     {"offset_y", "float", 0.0},
     {"align_z", "str", "on_top"},
     {"offset_z", "float", 0.0},
     {"cut", "bool", false},
     {"corner_radius_xy", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Добавляет (`cut=False`) или вырезает (`cut=True`) прямоугольный 3D-блок `dx × dy × dz`\n"
    "на ТОЧНОМ расстоянии и привязке относительно опорного элемента `ref` (имя любой предыдущей операции или "
    "`'model'`)!\n"
    "Режимы выравнивания для каждой оси (`align_x`, `align_y`, `align_z`):\n"
    "- `'center'` — по центру `ref` (+ `offset`);\n"
    "- `'min'` / `'from_min'` — заподлицо с минимальной гранью `ref` (или отступ `offset` внутрь от `ref.min`);\n"
    "- `'max'` / `'flush_top'` — заподлицо с максимальной гранью `ref` (`ref.max - size + offset`);\n"
    "- `'from_max'` / `'from_top'` — отступ `offset` ВГЛУБЬ от максимальной грани `ref` (`ref.max - size - "
    "offset`, напр. паз в 24 мм от задней стенки!);\n"
    "- `'after'` / `'on_top'` — пристыковать СНАРУЖИ после `ref.max` на расстоянии `offset` (при `offset=0` "
    "вплотную сверху/справа!);\n"
    "- `'before'` / `'under'` — пристыковать СНАРУЖИ перед `ref.min` на расстоянии `offset`;\n"
    "- `'abs'` — абсолютная мировая координата `offset`."};

py::object place_box_relative(py::handle session, py::handle dx, py::handle dy, py::handle dz, py::handle ref,
                              py::handle align_x, py::handle offset_x, py::handle align_y, py::handle offset_y,
                              py::handle align_z, py::handle offset_z, py::handle cut, py::handle corner_radius_xy,
                              py::handle operation_name) {
  // The builders check the sizes again, but the alignment below already computes with them, so
  // they have to be valid by this point.
  if (not_positive(dx) || not_positive(dy) || not_positive(dz)) {
    pytool::raise_python(PyExc_ValueError, "Размеры dx, dy, dz должны быть > 0 (получено " + message_value(dx) + ", " +
                                       message_value(dy) + ", " + message_value(dz) + ").");
  }
  // A pair: the bounds under keys such as x0, x1 and dx, then the label used for the reference in
  // reports.
  py::tuple resolved = resolve_ref_bounds(session, ref);
  py::object box = resolved[0];
  py::object label = resolved[1];
  // Gives the block's low coordinate on one axis, not its centre. By the alignment rules described
  // above, a size of 4 against a reference spanning 0..10 with offset 0 starts at 10 for 'on_top',
  // at 6 for 'max' and at 3 for 'center'.
  auto start = [&](const char* lo, const char* hi, py::handle size, py::handle align, py::handle offset) {
    return compute_aligned_span(box[py::str(lo)], box[py::str(hi)], py::float_(py_float(size)), align, offset);
  };
  const double x0 = start("x0", "x1", dx, align_x, offset_x);
  const double y0 = start("y0", "y1", dy, align_y, offset_y);
  const double z0 = start("z0", "z1", dz, align_z, offset_z);

  const bool is_cut = py_truth(cut);
  // Both builders take the same arguments in the same order, which lets one call serve either;
  // keep their signatures in step. Sizes go on as the caller's own objects, and an absent
  // operation_name is filled in by the builder.
  py::object result = (is_cut ? cut_box_3d : add_box_3d)(session, py::float_(x0), py::float_(y0), py::float_(z0), dx,
                                                          dy, dz, corner_radius_xy, operation_name);
  // Added to the builder's own result. The origin is rounded for the report only, after the block
  // was built from the full values.
  py::dict placement;
  placement["ref"] = label;
  placement["computed_origin"] = py::list(py::make_tuple(py_round(x0, 3), py_round(y0, 3), py_round(z0, 3)));
  placement["align"] = py::list(py::make_tuple(align_x, align_y, align_z));
  placement["offset"] = py::list(py::make_tuple(offset_x, offset_y, offset_z));
  result[py::str("placement")] = placement;

  // Cuts can't cap a hole, so only added blocks are checked. A warning already set by the build is
  // kept, since there is a single warning key and writing here would replace it.
  if (!is_cut && !py_truth(py_dict_get(result, "warning"))) {
    // The block is already in the model at this point; the text only informs the caller and undoes
    // nothing.
    const std::string warning = stand_over_warning(session, result, x0, y0, py_float(dx), py_float(dy));
    if (!warning.empty()) result[py::str("warning")] = py::str(warning);
  }
  return result;
}

}  // namespace orvela::partwright
