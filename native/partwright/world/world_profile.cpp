// SPDX-License-Identifier: MIT
// extrude_world_profile: a profile given in world coordinates on the plane X, Y or Z = const, drawn on
// the matching base or offset plane in the host's sketch axes and extruded or cut along the world axis
// by a signed length. Afterwards the part is compared with itself before the build (volume, bodies), the
// feature's world box is recorded in the feature-bounds registry, and a misplaced feature is reported
// in a warning; nothing is ever undone.
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <string>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/shape_bbox.h"
#include "partwright/sketch/py_shape.h"
#include "partwright/sketch/sketch_host.h"
#include "partwright/tools.h"
#include "partwright/world/world_host.h"
#include "partwright/world/world_messages.h"
#include "partwright/world/world_plane.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

using pytool::py_float;
using pytool::py_str;
using pytool::py_dict_get;
using pytool::py_truth;

namespace {

// `plane_axis.strip().upper()`; anything but text fails as calling strip() on it would.
std::string axis_letter(py::handle plane_axis) {
  // The check comes before the cast so that a number or None raises Python's AttributeError rather
  // than a pybind11 cast error. Only text gets past this point.
  if (!PyUnicode_Check(plane_axis.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(plane_axis) + "' object has no attribute 'strip'");
  }
  // Trimming and upper-casing let " y " pass as "Y". Other text comes back unchanged apart from
  // that, and the caller has to reject it.
  return py_upper(py_strip(plane_axis.cast<std::string>()));
}

}  // namespace

// The world box the profile builder records: estimated from the shapes themselves (shape_bbox.h).
const ToolDecl kEstimateShapesWorldBboxDecl{"_estimate_shapes_world_bbox",
    {{"plane_axis", "str"}, {"plane_coord", "float"}, {"shapes", "list[dict[str, Any]]"}, {"extent", "float"},
     {"symmetric", "bool", false}},
    "tuple[float, float, float, float, float, float]",
    "Оценивает мировой бокс `[x0, x1, y0, y1, z0, z1]` набора 2D-фигур до преобразования в плоскость КОМПАС."};

// Returns (x0, x1, y0, y1, z0, z1), pairing the two ends of each axis. The shapes must still be in
// world coordinates: extents are gathered over the whole set first and placed on the plane and
// along the axis in one step.
py::tuple estimate_shapes_world_bbox(py::handle plane_axis, py::handle plane_coord, py::handle shapes,
                                     py::handle extent, py::handle symmetric) {
  PlaneExtents extents;
  for (py::handle sh : shapes) add_shape_extents(PyShapeReader(sh), extents);
  const bool sym = py_truth(symmetric);
  const double coord = pytool::py_real(plane_coord);
  const double ext = pytool::py_real(extent);
  // The axis is checked after the shapes and numbers have been read, so a bad shape or coordinate
  // is reported first when several arguments are wrong.
  if (!PyUnicode_Check(plane_axis.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(plane_axis) + "' object has no attribute 'upper'");
  }
  const WorldBox b = world_box_of_extents(extents, plane_axis.cast<std::string>(), coord, ext, sym);
  return py::make_tuple(b.x0, b.x1, b.y0, b.y1, b.z0, b.z1);
}

const ToolDecl kExtrudeWorldProfileDecl{
    "extrude_world_profile",
    {{"session", "KompasSession"},
     {"plane_axis", "str"},
     {"plane_coord", "float"},
     {"shapes", "list[dict[str, Any]]"},
     {"extent", "float"},
     {"cut", "bool", false},
     {"through_all", "bool", false},
     {"symmetric", "bool", false},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Высокоточный инструмент построения ИЛИ вырезания 2D-профиля (рёбра жёсткости, арки, пазы, проушины, "
    "кронштейны)\n"
    "непосредственно в МИРОВЫХ 3D-координатах без путаницы с локальными осями граней:\n"
    "- `plane_axis=\"Z\"` на высоте `Z = plane_coord`: координаты фигур задаются как `[X, Y]`, выдавливание идёт "
    "вдоль `Z` на `extent`;\n"
    "- `plane_axis=\"Y\"` на глубине `Y = plane_coord`: координаты фигур задаются как `[X, Z]` (+Z строго ВВЕРХ!), "
    "выдавливание вдоль `Y` на `extent`;\n"
    "- `plane_axis=\"X\"` на позиции `X = plane_coord`: координаты фигур задаются как `[Y, Z]` (+Z строго ВВЕРХ!), "
    "выдавливание вдоль `X` на `extent`.\n"
    "Знак `extent` задаёт направление вдоль мировой оси (`extent > 0` -> в сторону `+X/+Y/+Z`, `extent < 0` -> в "
    "сторону `-X/-Y/-Z`)."};

// Runs in a fixed order: argument checks, mapping, measurements before the build, plane, sketch,
// extrusion or cut, measurements after, bounds record, warning. The feature already exists once
// the extrusion call returns, so an exception from a later step leaves it in the model.
py::object extrude_world_profile(py::handle session, py::handle plane_axis, py::handle plane_coord, py::handle shapes,
                                 py::handle extent, py::handle cut_arg, py::handle through_all_arg,
                                 py::handle symmetric_arg, py::handle operation_name) {
  const std::string axis = axis_letter(plane_axis);
  if (axis != "X" && axis != "Y" && axis != "Z") {
    pytool::raise_python(PyExc_ValueError, "plane_axis должен быть 'X', 'Y' или 'Z'.");
  }
  const bool through_all = py_truth(through_all_arg);
  // Negative lengths pass because only the magnitude is tested: -5 is accepted, 0.0000005 is
  // refused. A through-all call skips the test and may give zero.
  if (!through_all && std::fabs(py_float(extent)) < 1e-6) {
    pytool::raise_python(PyExc_ValueError, "Величина выдавливания extent не может быть нулевой.");
  }
  const bool cut = py_truth(cut_arg);
  const bool symmetric = py_truth(symmetric_arg);

  // The profile is mapped and checked before the first host call (the offset plane comes first).
  py::list mapped;
  // The normalised letter, not the caller's raw argument, goes to the mapping here and to the box
  // estimate later, so both see "Y" for " y ".
  py::str axis_text(axis);
  size_t idx = 0;
  // idx counts from zero and tells primitive_failure which shape broke the mapping. It grows after
  // the try block, so it still points at the failing shape inside the handler.
  for (py::handle shape : shapes) {
    try {
      mapped.append(transform_shape_world_to_kompas_plane(axis_text, shape));
    } catch (...) {
      throw primitive_failure(idx, shape, false);
    }
    ++idx;
  }
  refuse_unsafe_primitives(mapped);

  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1];
  py::object part5 = top[2];
  // Both baselines must be read before the plane, sketch and feature are made; taken later, the
  // volume change and the body comparison would lose their meaning.
  const double volume_before = get_solid_volume_mm3(part5);
  const int64_t bodies_before = get_bodies_count(session, doc7);

  const std::string base = base_plane_of(axis);
  const double p = py_float(plane_coord);
  py::object sketch_plane = py::str(base);
  // The distance is passed as a magnitude and the sign becomes the side flag. For "Y" at -25 the
  // base is "XOZ", the distance 25, and offset_side_flag picks the side. Within 1e-6 of zero no
  // offset plane is made and the sketch goes straight on the base plane.
  if (std::fabs(p) >= 1e-6) {
    py::object plane = create_offset_plane(session, py::float_(std::fabs(p)), py::str(base),
                                           py::bool_(offset_side_flag(axis, p)), py::none(), py::none(), py::none());
    sketch_plane = plane[py::str("plane_name")];
  }

  py::object sketch = create_sketch(session, mapped, sketch_plane, py::none(), py::none(), py::none());
  py::object sketch_name = sketch[py::str("sketch_name")];

  const double ext = py_float(extent);
  // An extent of -12 gives a depth of 12. The 100.0 is reached only with through_all, since a
  // near-zero extent was refused otherwise; a through-all cut then passes None instead of it,
  // while a boss extrudes by it.
  const double depth = std::fabs(ext) < 1e-6 ? 100.0 : std::fabs(ext);
  // The direction comes from the signed extent, because depth has already lost its sign.
  py::str word(world_direction_word(axis, ext, cut, through_all, symmetric));
  py::object result;
  if (cut) {
    result = cut_extrude_sketch(session, through_all ? py::object(py::none()) : py::object(py::float_(depth)),
                                py::bool_(through_all), sketch_name, word, py::float_(0.0), py::bool_(false),
                                operation_name, py::bool_(false));
  } else {
    result = extrude_sketch(session, py::float_(depth), sketch_name, word, py::float_(0.0), py::float_(0.0),
                            py::bool_(false), py::none(), operation_name);
  }

  const double volume_after = get_solid_volume_mm3(part5);
  const int64_t bodies_after = get_bodies_count(session, doc7);
  // Rounding to two decimals comes before the warning tests, so a change of 0.004 counts as 0.
  const double volume_delta = py_round(volume_after - volume_before, 2);

  // The original shapes are used here, not the mapped ones, since the estimate works in world
  // coordinates. They are walked a second time, so the argument must be a list and not a one-pass
  // iterator.
  py::tuple est = estimate_shapes_world_bbox(axis_text, py::float_(p), shapes, py::float_(ext), py::bool_(symmetric));
  std::array<double, 6> b{};
  for (int i = 0; i < 6; ++i) b[i] = est[i].cast<double>();

  if (through_all) {
    // The feature reaches through the part, so its range on the axis is the model's after the build.
    py::object box = py_dict_get(result, "bounding_box");
    // The box reported by the feature call is preferred; the part is measured again only when that
    // one is absent or empty as a Python value.
    if (!py_truth(box)) box = get_bounding_box(session, part5);
    if (!py_truth(py_dict_get(box, "empty"))) {
      // The index picks one pair of b: "Y" gives 1, which overwrites b[2] and b[3] and leaves the
      // X and Z estimates alone. A box marked empty keeps all six estimates.
      const int i = axis == "X" ? 0 : axis == "Y" ? 1 : 2;
      b[2 * i] = py_float(box[py::str("min")][py::int_(i)]);
      b[2 * i + 1] = py_float(box[py::str("max")][py::int_(i)]);
    }
  }

  py::object made = py_dict_get(result, "operation_name");
  // The name reported by the build wins over the requested one, so the record is filed under what
  // the operation returned; "Feature" is the last resort.
  py::object name = py_truth(made)             ? made
                    : py_truth(operation_name) ? py::reinterpret_borrow<py::object>(operation_name)
                                               : py::object(py::str("Feature"));
  py::object record = record_feature_bounds(doc7, name, py::float_(b[0]), py::float_(b[1]), py::float_(b[2]),
                                            py::float_(b[3]), py::float_(b[4]), py::float_(b[5]),
                                            py::str(cut ? "world_cut" : "world_boss"), py::bool_(cut));
  // The reply and the missed-cut warning read the values back from the returned record instead of
  // b, so they agree with what the registry handed back.
  auto rec = [&](const char* key) { return py_float(record[py::str(key)]); };
  py::dict bounds;
  bounds["X"] = py::list(py::make_tuple(rec("x0"), rec("x1")));
  bounds["Y"] = py::list(py::make_tuple(rec("y0"), rec("y1")));
  bounds["Z"] = py::list(py::make_tuple(rec("z0"), rec("z1")));
  bounds["center"] = py::list(py::make_tuple(rec("cx"), rec("cy"), rec("cz")));
  result[py::str("feature_bounds_mm")] = bounds;
  result[py::str("bodies_count")] = py::int_(bodies_after);
  result[py::str("volume_delta_mm3")] = py::float_(volume_delta);

  const std::string label = py_str(name);
  std::string warning;
  // The first matching branch wins. Going from one body to two marks a boss as detached, while the
  // first boss in an empty part has no bodies or volume before it and draws no warning.
  if (!cut && bodies_before >= 1 && bodies_after > bodies_before) {
    warning = detached_boss_warning(label, bodies_after);
  } else if (!cut && volume_before > 0.001 && volume_delta < 0.01) {
    // A boss that adds nothing, or lowers the volume, lands here. The cut test below uses the
    // magnitude instead, because a working cut gives a negative change such as -0.5.
    warning = sunk_boss_warning(label, volume_delta);
  } else if (cut && volume_before > 0.001 && std::fabs(volume_delta) < 0.01) {
    const std::array<double, 6> stored{rec("x0"), rec("x1"), rec("y0"), rec("y1"), rec("z0"), rec("z1")};
    warning = missed_cut_warning(label, stored, py_round(volume_after, 2));
  }
  if (!warning.empty()) result[py::str("warning")] = py::str(warning);
  return result;
}

}  // namespace orvela::partwright
