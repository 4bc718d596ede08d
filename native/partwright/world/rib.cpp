// SPDX-License-Identifier: MIT
// add_rib_3d: a triangular stiffening rib standing on one side face of a reference (usually a wall on
// a base plate): its vertical edge on the face, its foot running outward along the floor, drawn as a
// world profile and extruded across by the rib's thickness. A foot that runs beyond the part's overall
// box would hang in the air, so it is reported with the side the rib belongs on.
#include <pybind11/pybind11.h>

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

// Each point becomes a two-item Python list with the horizontal coordinate first, so pair(10, 5)
// gives [10.0, 5.0].
py::list pair(double a, double b) { return py::list(py::make_tuple(a, b)); }

}  // namespace

// The same declaration, with the same defaults and text, stands in the table of
// world_catalogue.cpp, so a change to a parameter or its default has to be made in both. The
// parameter order also matches the handles of add_rib_3d below.
const ToolDecl kAddRib3dDecl{
    "add_rib_3d",
    {{"session", "KompasSession"},
     {"thickness", "float"},
     {"run", "float"},
     {"rise", "float"},
     {"side", "str", "-X"},
     {"ref", "str", "model"},
     {"z_base", "Optional[float]", nullptr},
     {"align_perp", "str", "center"},
     {"offset_perp", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Строит треугольное наклонное ребро жёсткости толщиной `thickness`, вылетом `run` и высотой `rise`,\n"
    "пристыкованное точно к стенке `side` (`'-X'`, `'+X'`, `'-Y'`, `'+Y'`) опорного элемента `ref`!\n"
    "- `z_base`: высота низа ребра (по умолчанию `ref.z0` — ровно на верхней плоскости плиты основания!);\n"
    "- `align_perp`: выравнивание поперёк стенки (`'center'`, `'from_min'`, `'from_max'`, `'abs'`) + "
    "`offset_perp`."};

// The triangle is worked out in plain doubles from the reference box, and the argument checks
// written here all run before extrude_world_profile is called. For a reference with x1 = 10 and z0
// = 5, side "+X", run 20 and rise 15 give the corners (10, 5), (30, 5) and (10, 20).
py::object add_rib_3d(py::handle session, py::handle thickness, py::handle run, py::handle rise, py::handle side,
                      py::handle ref, py::handle z_base, py::handle align_perp, py::handle offset_perp,
                      py::handle operation_name) {
  if (not_positive(thickness) || not_positive(run) || not_positive(rise)) {
    pytool::raise_python(PyExc_ValueError, "Параметры ребра thickness, run, rise должны быть > 0.");
  }
  // Two boxes are needed: the reference box places the rib, while the whole model's box is used
  // only to judge whether the foot overhangs.
  py::tuple resolved = resolve_ref_bounds(session, ref);
  py::object box = resolved[0];
  py::object label = resolved[1];
  py::object model = resolve_ref_bounds(session, py::str("model"))[0];
  auto b = [&](const char* key) { return py_float(box[py::str(key)]); };
  auto mb = [&](const char* key) { return py_float(model[py::str(key)]); };

  // Only None selects the reference's z0; a z_base of 0 is kept as a real height.
  const double bottom = z_base.is_none() ? b("z0") : py_float(z_base);
  const double top = bottom + py_float(rise);
  // This test comes before the cast so that a non-string side fails with the AttributeError
  // Python's own strip() call would give.
  if (!PyUnicode_Check(side.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(side) + "' object has no attribute 'strip'");
  }
  const std::string face = py_upper(py_strip(side.cast<std::string>()));
  // Passing this check also guarantees two characters, which the indexing of face below relies on.
  if (face != "-X" && face != "+X" && face != "-Y" && face != "+Y") {
    pytool::raise_python(PyExc_ValueError, "Параметр side должен быть '-X', '+X', '-Y' или '+Y'.");
  }
  const bool x_side = face[1] == 'X';
  const bool minus = face[0] == '-';
  const char* lo = x_side ? "x0" : "y0";
  const char* hi = x_side ? "x1" : "y1";
  const double wall = minus ? b(lo) : b(hi);
  // The foot moves away from the reference: with y0 = 0, side "-Y" and run 20 put it at -20.
  const double foot = minus ? wall - py_float(run) : wall + py_float(run);

  std::string foot_warning;
  // The 0.01 margin keeps rounding noise from raising the warning: with a model edge at 100, a
  // foot at 100.005 passes and one at 100.02 does not.
  if (foot < mb(lo) - 0.01 || foot > mb(hi) + 0.01) {
    const std::string letter = x_side ? "X" : "Y";
    const std::string opposite = std::string(minus ? "+" : "-") + letter;
    foot_warning = "ВНИМАНИЕ: подошва ребра (" + letter + "=" + py_float_repr(py_round(foot, 2)) +
                   ") вышла ЗА ПРЕДЕЛЫ основания модели (" + letter + "=[" + py_float_repr(mb(lo)) + ".." +
                   py_float_repr(mb(hi)) +
                   "]) и повисла в воздухе с внешней стороны! Удалите это ребро и поставьте его с противоположной "
                   "стороны `side='" + opposite + "'`!";
  }

  // The thickness lies along the face: across an X face along Y, across a Y face along X.
  const char* across_lo = x_side ? "y0" : "x0";
  const char* across_hi = x_side ? "y1" : "x1";
  const double s = compute_aligned_span(box[py::str(across_lo)], box[py::str(across_hi)],
                                        py::float_(py_float(thickness)), align_perp, offset_perp);

  py::dict profile;
  profile["type"] = "polyline";
  // Closing the polyline supplies the vertical edge on the wall. Both possible planes take Z as
  // the second coordinate, so one profile serves X and Y faces.
  profile["points"] = py::list(py::make_tuple(pair(wall, bottom), pair(foot, bottom), pair(wall, top)));
  profile["closed"] = true;
  py::list shapes;
  shapes.append(profile);
  py::object name = feature_name_or(operation_name, [&] {
    return "Rib_" + py_format_g(thickness) + "x" + py_format_g(run) + "x" + py_format_g(rise);
  });
  // The three False values are cut, through_all and symmetric. With symmetric off and a positive
  // extent, s is the starting face, so s = 17 and thickness 6 fill 17 to 23.
  py::object result = extrude_world_profile(session, py::str(x_side ? "Y" : "X"), py::float_(s), shapes,
                                            py::float_(py_float(thickness)), py::bool_(false), py::bool_(false),
                                            py::bool_(false), name);

  py::dict placement;
  placement["ref"] = label;
  placement["side"] = py::str(face);
  // Rounding affects the report only; the profile was built from the full values.
  placement["z_base"] = py_round(bottom, 3);
  placement["z_top"] = py_round(top, 3);
  result[py::str("placement")] = placement;
  // A warning already set by the extrusion is kept, and the foot warning fills the key only when
  // it is absent or empty. The rib has been built by then either way.
  if (!foot_warning.empty() && !py_truth(result.attr("get")("warning"))) {
    result[py::str("warning")] = py::str(foot_warning);
  }
  return result;
}

}  // namespace orvela::partwright
