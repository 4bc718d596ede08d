// SPDX-License-Identifier: MIT
// add_box_3d, cut_box_3d, add_cylinder_3d, cut_cylinder_3d: an axis-aligned block or a circular cylinder
// in world coordinates, turned into one profile on a world plane and built by extrude_world_profile.
// cut_box_3d alone looks at the part first: a pocket reaching the part's top overshoots it so no skin
// stays, a refused cut is tried once more from above, and the nominal block is what gets recorded.
#include <pybind11/pybind11.h>

#include <cmath>
#include <exception>
#include <string>

#include "common/pycompat.h"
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

py::dict box_rectangle(py::handle x, py::handle y, py::handle dx, py::handle dy, py::handle corner_radius_xy) {
  py::dict r;
  r["type"] = "rectangle";
  r["x"] = py_float(x);
  r["y"] = py_float(y);
  r["width"] = py_float(dx);
  r["height"] = py_float(dy);
  const double radius = py_float(corner_radius_xy);
  if (radius > 0) r["corner_radius"] = radius;
  return r;
}

std::string box_sizes(py::handle dx, py::handle dy, py::handle dz) {
  return py_str(dx) + ", " + py_str(dy) + ", " + py_str(dz);
}

py::object extrude(py::handle session, const std::string& axis, double coord, py::dict shape, double extent,
                   bool cut, py::handle through_all, py::handle name) {
  py::list shapes;
  shapes.append(shape);
  return extrude_world_profile(session, py::str(axis), py::float_(coord), shapes, py::float_(extent),
                               py::bool_(cut), through_all, py::bool_(false), name);
}

// The cylinder's axis letter: `axis` stripped and upper-cased; anything but X, Y or Z is refused.
std::string cylinder_axis(py::handle axis) {
  if (!PyUnicode_Check(axis.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(axis) + "' object has no attribute 'strip'");
  }
  const std::string letter = py_upper(py_strip(axis.cast<std::string>()));
  if (letter != "X" && letter != "Y" && letter != "Z") pytool::raise_python(PyExc_ValueError, "axis должен быть 'X', 'Y' или 'Z'.");
  return letter;
}

// The base circle on the plane normal to the axis through (x, y, z): its plane coordinate and the
// circle written in that plane's world coordinates.
std::pair<double, py::dict> base_circle(const std::string& letter, py::handle x, py::handle y, py::handle z,
                                        py::handle diameter) {
  const double wx = py_float(x), wy = py_float(y), wz = py_float(z);
  double p, u, v;
  if (letter == "Z") {
    p = wz, u = wx, v = wy;
  } else if (letter == "Y") {
    p = wy, u = wx, v = wz;
  } else {
    p = wx, u = wy, v = wz;
  }
  py::dict c;
  c["type"] = "circle";
  c["xc"] = u;
  c["yc"] = v;
  c["diameter"] = py_float(diameter);
  return {p, c};
}

}  // namespace

const ToolDecl kAddBox3dDecl{"add_box_3d",
                             {{"session", "KompasSession"},
                              {"x", "float"},
                              {"y", "float"},
                              {"z", "float"},
                              {"dx", "float"},
                              {"dy", "float"},
                              {"dz", "float"},
                              {"corner_radius_xy", "float", 0.0},
                              {"operation_name", "Optional[str]", nullptr}},
                             "dict[str, Any]",
                             "Добавляет (создаёт или объединяет) прямоугольный параллелепипед в мировых координатах "
                             "[x..x+dx, y..y+dy, z..z+dz]."};

py::object add_box_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle dx, py::handle dy,
                      py::handle dz, py::handle corner_radius_xy, py::handle operation_name) {
  if (not_positive(dx) || not_positive(dy) || not_positive(dz)) {
    pytool::raise_python(PyExc_ValueError,
                 "Размеры параллелепипеда dx, dy, dz должны быть > 0 (получено " + box_sizes(dx, dy, dz) + ").");
  }
  py::dict shape = box_rectangle(x, y, dx, dy, corner_radius_xy);
  py::object name = feature_name_or(operation_name, "Box_" + py_format_g(dx) + "x" + py_format_g(dy) + "x" + py_format_g(dz));
  return extrude(session, "Z", py_float(z), shape, py_float(dz), false, py::bool_(false), name);
}

const ToolDecl kCutBox3dDecl{
    "cut_box_3d",
    {{"session", "KompasSession"},
     {"x", "float"},
     {"y", "float"},
     {"z", "float"},
     {"dx", "float"},
     {"dy", "float"},
     {"dz", "float"},
     {"corner_radius_xy", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Вырезает прямоугольный паз/карман/ступеньку в мировых координатах [x..x+dx, y..y+dy, z..z+dz]."};

py::object cut_box_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle dx, py::handle dy,
                      py::handle dz, py::handle corner_radius_xy, py::handle operation_name) {
  if (not_positive(dx) || not_positive(dy) || not_positive(dz)) {
    pytool::raise_python(PyExc_ValueError,
                 "Размеры вырезаемого блока dx, dy, dz должны быть > 0 (получено " + box_sizes(dx, dy, dz) + ").");
  }
  py::dict shape = box_rectangle(x, y, dx, dy, corner_radius_xy);
  const double fx = py_float(x), fy = py_float(y), fz = py_float(z);
  const double fdx = py_float(dx), fdy = py_float(dy), fdz = py_float(dz);

  py::tuple top = session.attr("get_top_part")();
  py::dict box = get_bounding_box(session, top[2]);
  // A pocket up to the part's top face cuts a little past it, so no skin of material stays on top.
  const bool reaches_top =
      !py_truth(box.attr("get")("empty")) && fz + fdz >= py_float(box["max"][py::int_(2)]) - 0.001;
  const double depth = reaches_top ? fdz + 0.25 : fdz;
  py::object name = feature_name_or(operation_name, "CutBox_" + py_format_g(dx) + "x" + py_format_g(dy) + "x" + py_format_g(dz));

  py::object result;
  try {
    result = extrude(session, "Z", fz, shape, depth, true, py::bool_(false), name);
  } catch (const std::exception&) {
    // Refusals reach here as Python errors or as the core's std::runtime_error; only a RuntimeError is
    // a refusal, every other error goes to the caller.
    py::error_already_set e = pytool::current_python_error();
    if (!e.matches(PyExc_RuntimeError)) throw e;
    // The host refused the cut from the block's bottom; the same block cut downwards often goes through.
    // The sketch is lifted 0.5 mm clear of the part only where the block reaches the top: above the top
    // there is only air, while a pocket inside the part would lose a 0.5 mm slab above the block.
    const double lift = reaches_top ? 0.5 : 0.0;
    result = extrude(session, "Z", fz + fdz + lift, shape, -(fdz + lift), true, py::bool_(false), name);
  }

  py::tuple again = session.attr("get_top_part")();
  py::object made = result.attr("get")("operation_name");
  py::object record_name = py_truth(made) ? made : name;
  py::object record = record_feature_bounds(again[1], record_name, py::float_(fx), py::float_(fx + fdx),
                                            py::float_(fy), py::float_(fy + fdy), py::float_(fz),
                                            py::float_(fz + fdz), py::str("world_cut"), py::bool_(true));
  auto rec = [&](const char* key) { return record[py::str(key)]; };
  py::dict bounds;
  bounds["X"] = py::list(py::make_tuple(rec("x0"), rec("x1")));
  bounds["Y"] = py::list(py::make_tuple(rec("y0"), rec("y1")));
  bounds["Z"] = py::list(py::make_tuple(rec("z0"), rec("z1")));
  bounds["center"] = py::list(py::make_tuple(rec("cx"), rec("cy"), rec("cz")));
  result[py::str("feature_bounds_mm")] = bounds;
  return result;
}

const ToolDecl kAddCylinder3dDecl{
    "add_cylinder_3d",
    {{"session", "KompasSession"},
     {"x", "float"},
     {"y", "float"},
     {"z", "float"},
     {"diameter", "float"},
     {"length", "float"},
     {"axis", "str", "Z"},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Добавляет (создаёт или приклеивает) цилиндр диаметром `diameter` вдоль мировой оси `axis` ('X', 'Y' или "
    "'Z'),\n"
    "начинающийся в мировой точке центра основания `(x, y, z)` и идущий на длину `length` (со знаком оси)."};

py::object add_cylinder_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle diameter,
                           py::handle length, py::handle axis, py::handle operation_name) {
  if (not_positive(diameter) || std::fabs(py_float(length)) < 1e-6) {
    pytool::raise_python(PyExc_ValueError, "Диаметр цилиндра должен быть > 0, а длина length != 0.");
  }
  const std::string letter = cylinder_axis(axis);
  auto [p, circle] = base_circle(letter, x, y, z, diameter);
  py::object name = feature_name_or(operation_name, "Cyl_" + letter + "_D" + py_format_g(diameter));
  return extrude(session, letter, p, circle, py_float(length), false, py::bool_(false), name);
}

const ToolDecl kCutCylinder3dDecl{
    "cut_cylinder_3d",
    {{"session", "KompasSession"},
     {"x", "float"},
     {"y", "float"},
     {"z", "float"},
     {"diameter", "float"},
     {"length", "Optional[float]", nullptr},
     {"axis", "str", "Z"},
     {"through_all", "bool", false},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Вырезает цилиндрическое отверстие, арку или туннель диаметром `diameter` вдоль мировой оси `axis` ('X', "
    "'Y', 'Z')\n"
    "с центром `(x, y, z)` на длину `length` (со знаком) либо насквозь (`through_all=True`)."};

py::object cut_cylinder_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle diameter,
                           py::handle length, py::handle axis, py::handle through_all, py::handle operation_name) {
  if (not_positive(diameter)) {
    pytool::raise_python(PyExc_ValueError, "Диаметр вырезаемого цилиндра diameter должен быть > 0.");
  }
  if (!py_truth(through_all) && (length.is_none() || std::fabs(py_float(length)) < 1e-6)) {
    pytool::raise_python(PyExc_ValueError, "Укажите ненулевую длину выреза length или установите through_all=True.");
  }
  const std::string letter = cylinder_axis(axis);
  auto [p, circle] = base_circle(letter, x, y, z, diameter);
  py::object name = feature_name_or(operation_name, "CutCyl_" + letter + "_D" + py_format_g(diameter));
  const double extent = length.is_none() ? 0.0 : py_float(length);
  return extrude(session, letter, p, circle, extent, true, through_all, name);
}

}  // namespace orvela::partwright
