// SPDX-License-Identifier: MIT
// create_hole: a round hole in one call, plain, counterbored, threaded or both. On the base planes and
// the six side words the hole starts on the matching outer face of the part's box and is cut along a
// world axis by the world-space profile builder, so its centre is in world coordinates; anything else
// (a face by id, another selector, a named plane) draws a circle in a sketch there and cuts it. The
// counterbore is a second, wider cut from the same face; the thread comes last and never fails the hole.
//
// The thread goes on the wall this call cut, not on whichever cylinder of that radius the part has: an
// earlier hole of the same size would otherwise get the thread. The wall is the cylindrical face of the
// hole's radius that the part did not have before the hole (face ids survive later features).
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/holes/holes_host.h"
#include "partwright/host_access.h"
#include "partwright/sketch/sketch_host.h"
#include "partwright/tools.h"
#include "partwright/world/world_host.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

using pytool::py_compare;
using pytool::py_dict_get;
using pytool::py_float;
using pytool::py_format_g;
using pytool::py_str;
using pytool::py_truth;

namespace {

py::list circle(py::handle x, py::handle y, py::handle diameter) {
  py::dict c;
  c["type"] = "circle";
  c["xc"] = py::float_(py_float(x));
  c["yc"] = py::float_(py_float(y));
  c["diameter"] = py::float_(py_float(diameter));
  py::list shapes;
  shapes.append(c);
  return shapes;
}

// A blind world-mode hole goes `depth` deep when that is usable, else 20 mm, into the part.
double blind_extent(py::handle depth, double sign) {
  if (py_truth(depth) && above_zero(depth)) return sign * py_float(depth);
  return sign * 20.0;
}

bool is_side_word(const std::string& w) {
  return w == "top" || w == "bottom" || w == "front" || w == "back" || w == "left" || w == "right";
}
bool is_base_plane_word(const std::string& w) {
  return w == "XOY" || w == "XY" || w == "XOZ" || w == "XZ" || w == "YOZ" || w == "YZ";
}

// Where a world-mode hole starts and which way it goes into the part.
struct WorldStart {
  const char* axis;
  double coord;
  double sign;
};

WorldStart world_start(const std::string& selector, const std::string& plane, py::handle box) {
  auto corner = [&](const char* which, int i) { return py_float(box[py::str(which)][py::int_(i)]); };
  const bool top_plane = selector.empty() && (plane == "XOY" || plane == "XY");
  if (selector == "top" || top_plane) {
    if (selector == "top") return {"Z", corner("max", 2), -1.0};
    const double z0 = corner("min", 2), z1 = corner("max", 2);
    return {"Z", z1 > z0 ? z1 : 0.0, -1.0};
  }
  if (selector == "bottom") return {"Z", corner("min", 2), 1.0};
  if (selector == "front" || (selector.empty() && (plane == "XOZ" || plane == "XZ"))) return {"Y", corner("min", 1), 1.0};
  if (selector == "back") return {"Y", corner("max", 1), -1.0};
  if (selector == "left" || (selector.empty() && (plane == "YOZ" || plane == "YZ"))) return {"X", corner("min", 0), 1.0};
  return {"X", corner("max", 0), -1.0};
}

// The ids of the part's faces, as the face selection numbers them.
std::set<std::string> face_ids(py::handle session, py::handle part) {
  std::set<std::string> ids;
  for (py::handle pair : topology_module().attr("collect_faces")(session, part)) {
    ids.insert(py_str(py::repr(unpack_pair(pair).second[py::str("face_id")])));
  }
  return ids;
}

// The id of the hole's own wall: a cylinder of `radius` among the faces not in `before`; None when the
// part has no such face.
py::object new_wall(py::handle session, py::handle part, const std::set<std::string>& before, double radius) {
  for (py::handle pair : topology_module().attr("collect_faces")(session, part)) {
    auto [face, summary] = unpack_pair(pair);
    py::object id = summary[py::str("face_id")];
    if (before.count(py_str(py::repr(id)))) continue;
    py::tuple p(face.attr("GetDefinition")().attr("GetCylinderParam")());
    if (p.size() < 3 || !py_truth(p[0])) continue;
    if (std::fabs(py_float(p[2]) - radius) <= 1e-6 * std::max(1.0, radius)) return id;
  }
  return py::none();
}

// What a failed thread step leaves in the hole's result: the error's text.
py::dict thread_warning(const std::string& text) {
  py::dict d;
  d["warning"] = py::str(text);
  return d;
}

}  // namespace

const ToolDecl kCreateHoleDecl{
    "create_hole",
    {{"session", "KompasSession"},
     {"diameter", "float"},
     {"x", "float", 0.0},
     {"y", "float", 0.0},
     {"depth", "Optional[float]", nullptr},
     {"through_all", "bool", true},
     {"plane", "str", "XOY"},
     {"face_id", "Optional[int]", nullptr},
     {"face_selector", "Optional[str]", nullptr},
     {"counterbore_diameter", "Optional[float]", nullptr},
     {"counterbore_depth", "Optional[float]", nullptr},
     {"threaded", "bool", false},
     {"thread_pitch", "Optional[float]", nullptr},
     {"name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "\n"
    "    Высокоуровневый макро-инструмент сверления отверстия (гладкого, с цековкой или резьбового)\n"
    "    за один вызов MCP.\n"
    "    Для базовых плоскостей и стандартных граней (`top`, `bottom`, `front`, `back`, `left`, `right`)\n"
    "    выполняет сверление строго в МИРОВЫХ координатах (без искажения локальных осей граней КОМПАС-3D!).\n"
    "    "};

py::object create_hole(py::handle session, py::handle diameter, py::handle x, py::handle y, py::handle depth,
                       py::handle through_all, py::handle plane, py::handle face_id, py::handle face_selector,
                       py::handle counterbore_diameter, py::handle counterbore_depth, py::handle threaded,
                       py::handle thread_pitch, py::handle name) {
  if (py_compare(diameter, py::int_(0), Py_LE)) {
    pytool::raise_python(PyExc_ValueError, "Диаметр отверстия diameter должен быть > 0.");
  }
  py::tuple top = session.attr("get_top_part")();
  py::object part = top[2];

  const std::string hole = py_truth(name) ? py_str(name) : "Hole_D" + py_format_g(diameter);
  const bool through = py_truth(through_all);
  const std::string selector = py_lower(stripped_text_or(face_selector, ""));
  const std::string plane_word = py_upper(stripped_text_or(plane, "XOY"));
  const bool world = face_id.is_none() && (selector.empty() || is_side_word(selector)) && is_base_plane_word(plane_word);
  const bool counterbore = py_truth(counterbore_diameter) && py_truth(counterbore_depth) &&
                           py_compare(counterbore_diameter, diameter, Py_GT) &&
                           above_zero(counterbore_depth);
  const bool thread = py_truth(threaded);

  // The faces before the hole tell its wall afterwards. Reading them belongs to the thread step, so a
  // failure here is that step's warning, never the hole's failure.
  std::set<std::string> faces_before;
  std::optional<std::string> faces_unread;
  if (thread) {
    try {
      faces_before = face_ids(session, part);
    } catch (py::error_already_set& e) {
      if (!pytool::ordinary_error(e)) throw;
      faces_unread = py_str(e.value());
    }
  }

  py::object main, bore = py::none();
  if (world) {
    py::dict box = get_bounding_box(session, part);
    const WorldStart start = world_start(selector, plane_word, box);
    const double extent = through ? 0.0 : blind_extent(depth, start.sign);
    main = extrude_world_profile(session, py::str(start.axis), py::float_(start.coord), circle(x, y, diameter),
                                 py::float_(extent), py::bool_(true), py::bool_(through), py::bool_(false),
                                 py::str(hole));
    if (counterbore) {
      bore = extrude_world_profile(session, py::str(start.axis), py::float_(start.coord),
                                   circle(x, y, counterbore_diameter),
                                   py::float_(start.sign * py_float(counterbore_depth)), py::bool_(true),
                                   py::bool_(false), py::bool_(false), py::str(hole + "_Counterbore"));
    }
  } else {
    py::object sketch = create_sketch(session, circle(x, y, diameter), plane, py::str("Sketch_" + hole), face_id,
                                      face_selector);
    main = cut_extrude_sketch(session, through ? py::object(py::none()) : py::reinterpret_borrow<py::object>(depth),
                              py::bool_(through), sketch[py::str("sketch_name")], py::str("reverse"),
                              py::float_(0.0), py::bool_(false), py::str(hole), py::bool_(true));
    if (counterbore) {
      py::object cb_sketch = create_sketch(session, circle(x, y, counterbore_diameter), plane,
                                           py::str("Sketch_" + hole + "_CBore"), face_id, face_selector);
      bore = cut_extrude_sketch(session, py::float_(py_float(counterbore_depth)), py::bool_(false),
                                cb_sketch[py::str("sketch_name")], py::str("reverse"), py::float_(0.0),
                                py::bool_(false), py::str(hole + "_Counterbore"), py::bool_(true));
    }
  }

  py::object thread_result = py::none();
  if (thread && faces_unread) {
    thread_result = thread_warning(*faces_unread);
  } else if (thread) {
    try {
      py::object wall = new_wall(session, part, faces_before, py_float(diameter) / 2.0);
      if (wall.is_none()) {
        pytool::raise_python(PyExc_ValueError, "Не найдена цилиндрическая стенка отверстия '" + hole + "' диаметром " +
                                           py_format_g(diameter) + " мм: резьба не добавлена.");
      }
      thread_result = add_thread(session, thread_pitch,
                                 through ? py::object(py::none()) : py::reinterpret_borrow<py::object>(depth),
                                 py::bool_(through), wall, py::none(), py::none(), py::str(hole + "_Thread"));
    } catch (py::error_already_set& e) {
      if (!pytool::ordinary_error(e)) throw;
      thread_result = thread_warning(py_str(e.value()));
    } catch (const py::builtin_exception& e) {
      // Errors raised on the C++ side as Python exception types (an unpacking ValueError, say).
      thread_result = thread_warning(e.what());
    }
  }

  py::dict main_dict = main.cast<py::dict>();
  py::list centre;
  centre.append(py::float_(py_float(x)));
  centre.append(py::float_(py_float(y)));
  pytool::ToolResult r("ok");
  r.set("hole_operation", py_dict_get(main, "operation_name"))
      .set("diameter", py_float(diameter))
      .set("center_2d", centre)
      .set("world_mode", world)
      .set("through_all", main_dict.contains("through_all") ? py::object(main_dict["through_all"])
                                                             : py::object(py::bool_(through)))
      .set("depth", py_dict_get(main, "depth"))
      .set("counterbore", bore)
      .set("thread", thread_result)
      .set("bounding_box", py_dict_get(main, "bounding_box"));
  py::object warning = py_dict_get(main, "warning");
  if (py_truth(warning)) r.set("warning", warning);
  return r.dict();
}

}  // namespace orvela::partwright
