// SPDX-License-Identifier: MIT
// Drawing primitives and creating sketches: the drawer's and the snapping's Python faces, and
// create_sketch, through which every planar profile of the system enters the host.
//
// create_sketch, in order: refuse an empty list and one longer than the cap; prepare the list (welds and
// warning, no host call); refuse a primitive with a value that is not finite, beyond the model space or a
// figure beyond the bounds (still no host call); get the part, clear the
// host's errors, resolve the plane; create the sketch and open it; draw the primitives; close the
// sketch exactly once, also when a primitive fails; update it; remember or forget its warning.
#include <cmath>
#include <string>

#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
#include "partwright/sketch/arc_points.h"
#include "partwright/sketch/contour_snap.h"
#include "partwright/sketch/host_canvas.h"
#include "partwright/sketch/py_shape.h"
#include "partwright/sketch/shape_drawing.h"
#include "partwright/sketch/sketch_host.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_truth;

constexpr double kSnapTolerance = 0.25;

constexpr const char* kEmptyShapesMessage =
    "Список shapes не может быть пустым — добавьте хотя бы один контур эскиза.";

py::tuple pair_tuple(std::pair<double, double> p) { return py::make_tuple(py::float_(p.first), py::float_(p.second)); }

// dict(shape): a new dictionary sharing the values.
py::dict copy_of(py::handle shape) {
  PyObject* d = PyDict_Check(shape.ptr()) ? PyDict_Copy(shape.ptr())
                                          : PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyDict_Type), shape.ptr());
  if (!d) throw py::error_already_set();
  return py::reinterpret_steal<py::dict>(d);
}

py::list float_list(const std::vector<double>& values) {
  py::list l;
  for (double v : values) l.append(py::float_(v));
  return l;
}

// The text of an error for a message: str() of the exception.
std::string error_text(const py::error_already_set& e) { return pytool::py_str(e.value()); }

// Messages show a primitive as repr() shows it, cut short as any value (a record may carry a megabyte
// of text).
std::string primitive_prefix(size_t idx, py::handle primitive) {
  std::string shown = "…";  // when repr() itself fails (an integer beyond Python's limit of digits)
  if (PyObject* r = PyObject_Repr(primitive.ptr())) {
    shown = pytool::py_str(r);
    Py_DECREF(r);
  } else {
    PyErr_Clear();
  }
  return "Ошибка в примитиве #" + std::to_string(idx) + " (" + shorten_for_message(shown) + "): ";
}

// A value that must not reach the host, refused naming its primitive (the bare refusal as the cause).
[[noreturn]] void raise_unsafe_value(size_t idx, py::handle primitive, const UnsafeShapeValue& e) {
  // The prefix first: repr() must not run while an error is set.
  const std::string message = primitive_prefix(idx, primitive) + e.what();
  PyErr_SetString(PyExc_ValueError, e.what());
  py::raise_from(PyExc_ValueError, message.c_str());
  throw py::error_already_set();
}

void refuse_too_many_primitives(size_t count) {
  if (count > kMaxSketchPrimitives) {
    pytool::raise_python(PyExc_ValueError, "В одном эскизе допускается не более " + std::to_string(kMaxSketchPrimitives) +
                                       " примитивов (получено " + std::to_string(count) +
                                       "). Разбейте профиль на несколько эскизов.");
  }
}

}  // namespace

py::error_already_set primitive_failure(size_t idx, py::handle primitive, bool name_every_error) {
  py::error_already_set e = pytool::current_python_error();
  if (name_every_error && pytool::ordinary_error(e)) {
    const std::string message = primitive_prefix(idx, primitive) + error_text(e);
    py::raise_from(e, PyExc_ValueError, message.c_str());
    return py::error_already_set();
  }
  if (e.matches(PyExc_KeyError)) {
    // A missing field: the key error of the record, told with the primitive it is missing from.
    const std::string message = primitive_prefix(idx, primitive) + "нет обязательного поля " + error_text(e) + ".";
    py::raise_from(e, PyExc_KeyError, message.c_str());
    return py::error_already_set();
  }
  return e;
}

void refuse_unsafe_primitives(const py::list& shapes) {
  if (shapes.empty()) pytool::raise_python(PyExc_ValueError, kEmptyShapesMessage);
  refuse_too_many_primitives(shapes.size());
  NullCanvas nowhere;
  for (size_t idx = 0; idx < shapes.size(); ++idx) {
    py::handle primitive = shapes[idx];
    try {
      draw_shape(PyShapeReader(primitive), nowhere);
    } catch (const UnsafeShapeValue& e) {
      raise_unsafe_value(idx, primitive, e);
    } catch (py::error_already_set& e) {
      if (!pytool::ordinary_error(e)) throw;
    } catch (const std::exception&) {
    }
  }
}

const ToolDecl kDrawShapeInSketchDecl{
    "_draw_shape_in_sketch",
    {{"doc2d", "Any"}, {"shape", "dict[str, Any]"}, {"session", "Optional[KompasSession]", nullptr}},
    "dict[str, Any]",
    "Отрисовывает один 2D-примитив внутри открытого эскиза ksDocument2D.\n"
    "Стили линий КОМПАС-3D:\n"
    "- style = 1: Основная линия контура (для выдавливания/вращения)\n"
    "- style = 2: Тонкая/вспомогательная линия\n"
    "- style = 3: Осевая линия (ОБЯЗАТЕЛЬНА для оси операции вращения revolve!)"};

py::dict draw_shape_in_sketch(py::handle doc2d, py::handle shape, py::handle session) {
  HostCanvas canvas(doc2d, session);
  return summary_dict(pytool::with_python_errors([&] { return draw_shape(PyShapeReader(shape), canvas); }));
}

const ToolDecl kArcCenterTo3ptsDecl{
    "_arc_center_to_3pts",
    {{"xc", "float"}, {"yc", "float"}, {"r", "float"}, {"a1_deg", "float"}, {"a2_deg", "float"}, {"ccw", "bool", true}},
    "tuple[tuple[float, float], tuple[float, float], tuple[float, float], float]",
    "Преобразует дугу (центр, радиус, углы, направление) в 3 точные точки `(p1, pm, p2)` и угол охвата "
    "`sweep_deg`."};

py::tuple arc_center_to_3pts_py(py::handle xc, py::handle yc, py::handle r, py::handle a1_deg, py::handle a2_deg,
                                py::handle ccw) {
  const ArcPoints p = pytool::with_python_errors([&] {
    return arc_center_to_3pts(pytool::py_real(xc), pytool::py_real(yc), pytool::py_real(r), pytool::py_real(a1_deg),
                              pytool::py_real(a2_deg), py_truth(ccw));
  });
  return py::make_tuple(pair_tuple(p.start), pair_tuple(p.mid), pair_tuple(p.end), py::float_(p.sweep_deg));
}

PreparedShapes prepare_sketch_shapes(py::handle shapes, double snap_tol) {
  PreparedShapes out;
  for (py::handle s : shapes) out.shapes.append(copy_of(s));
  ContourInput input;
  for (size_t idx = 0; idx < out.shapes.size(); ++idx) {
    try {
      collect_contour_ends(PyShapeReader(out.shapes[idx]), idx, input);
    } catch (const UnsafeShapeValue& e) {
      raise_unsafe_value(idx, out.shapes[idx], e);
    } catch (...) {
      throw primitive_failure(idx, out.shapes[idx], false);
    }
  }
  std::vector<ContourInput::ConvertedPoints> converted = input.converted;
  ContourOutcome outcome = snap_contour_ends(std::move(input), snap_tol);

  for (const auto& c : converted) {
    py::list points;
    for (const auto& p : c.points) points.append(float_list(p));
    out.shapes[c.idx]["points"] = points;
  }
  for (const ContourEnd& e : outcome.ends) {
    if (!e.moved) continue;
    py::object primitive = out.shapes[e.idx];
    if (e.kind == ContourEndKind::Line) {
      primitive[e.end == 0 ? "x1" : "x2"] = py::float_(e.x);
      primitive[e.end == 0 ? "y1" : "y2"] = py::float_(e.y);
    } else if (e.kind == ContourEndKind::Poly) {
      py::list points = primitive["points"];
      points[e.end == 0 ? 0 : points.size() - 1] = float_list({e.x, e.y});
    }
  }
  out.welded = outcome.welded;
  out.warning = std::move(outcome.warning);
  return out;
}

const ToolDecl kSnapAndValidateSketchShapesDecl{
    "_snap_and_validate_sketch_shapes",
    {{"shapes", "list[dict[str, Any]]"}, {"snap_tol", "float", 0.25}},
    "tuple[list[dict[str, Any]], int, Optional[str]]",
    "1) Автоматически сшивает микрозазоры (<= 0.25 мм) между концами `line` и `arc_center`/`arc_3points`,\n"
    "   возникающие при округлении `sqrt/cos/sin` (убирает классическую ошибку 19 КОМПАС-3D!).\n"
    "2) Проверяет замкнутость составного контура и при крупном разрыве (> 0.25 мм) возвращает\n"
    "   точную диагностику с координатами разомкнутых вершин и величиной зазора!"};

py::tuple snap_and_validate_sketch_shapes(py::handle shapes, py::handle snap_tol) {
  PreparedShapes p = prepare_sketch_shapes(shapes, pytool::py_real(snap_tol));
  return py::make_tuple(p.shapes, p.welded, p.warning ? py::object(py::str(*p.warning)) : py::object(py::none()));
}

const ToolDecl kCreateSketchDecl{
    "create_sketch",
    {{"session", "KompasSession"},
     {"shapes", "list[dict[str, Any]]"},
     {"plane", "str", "XOY"},
     {"name", "Optional[str]", nullptr},
     {"face_id", "Optional[int]", nullptr},
     {"face_selector", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Создаёт 2D-эскиз на выбранной плоскости или плоской грани и отрисовывает в нём список примитивов.\n"
    "Автоматически сшивает микрозазоры (<= 0.25 мм) на стыках дуг и отрезков и предупреждает о крупных "
    "разрывах контура."};

py::object create_sketch(py::handle session, py::handle shapes, py::handle plane, py::handle name,
                         py::handle face_id, py::handle face_selector) {
  if (!py_truth(shapes)) {
    pytool::raise_python(PyExc_ValueError, kEmptyShapesMessage);
  }
  // A list longer than the cap is refused before anything of it is copied.
  const Py_ssize_t given = PyObject_Length(shapes.ptr());
  if (given < 0) {
    PyErr_Clear();
  } else {
    refuse_too_many_primitives(static_cast<size_t>(given));
  }
  PreparedShapes prepared = prepare_sketch_shapes(shapes, kSnapTolerance);
  refuse_unsafe_primitives(prepared.shapes);

  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part = top[2];
  session.attr("clear_errors")();
  auto [plane_entity, label_object] = unpack_pair(resolve_base_plane_entity(session, part, plane, face_id, face_selector));
  const std::string label = pytool::py_str(label_object);

  py::object sketch_type = c3d(session, "o3d_sketch");
  py::object sketches = part.attr("EntityCollection")(sketch_type);
  const int64_t number = sketches.is_none() ? 1 : py::int_(sketches.attr("GetCount")()).cast<int64_t>() + 1;
  py::object sketch_name = feature_name_or(name, "Sketch_" + std::to_string(number));
  const std::string name_text = pytool::py_str(sketch_name);

  py::object sketch = part.attr("NewEntity")(sketch_type);
  py::object definition = sketch.attr("GetDefinition")();
  definition.attr("SetPlane")(plane_entity);
  sketch.attr("name") = sketch_name;
  if (!py_truth(sketch.attr("Create")())) {
    pytool::raise_python(PyExc_RuntimeError,
                         "Не удалось создать эскиз '" + name_text + "' на " + label + ". " + last_error_text(session));
  }
  py::object doc2d = definition.attr("BeginEdit")();
  if (doc2d.is_none() || !py_truth(doc2d)) {
    pytool::raise_python(PyExc_RuntimeError, "Не удалось открыть режим редактирования эскиза '" + name_text + "'.");
  }

  py::list summaries;
  std::optional<py::error_already_set> failure;
  {
    HostCanvas canvas(doc2d, session);
    for (size_t idx = 0; idx < prepared.shapes.size(); ++idx) {
      py::handle primitive = prepared.shapes[idx];
      try {
        summaries.append(summary_dict(pytool::with_python_errors([&] { return draw_shape(PyShapeReader(primitive), canvas); })));
      } catch (...) {
        failure.emplace(primitive_failure(idx, primitive, true));
        break;
      }
    }
  }
  definition.attr("EndEdit")();
  if (failure) throw std::move(*failure);
  sketch.attr("Update")();

  if (prepared.warning && !prepared.warning->empty()) {
    set_sketch_contour_warning(pytool::py_str(doc_key(doc7)), name_text, *prepared.warning);
  } else {
    remove_sketch_contour_warning(name_text);
  }

  pytool::ToolResult r("ok");
  r.set("sketch_name", sketch_name);
  r.set("plane", label_object);
  r.set("shapes_drawn", static_cast<int64_t>(prepared.shapes.size()));
  r.set("shapes", summaries);
  r.set_count_if_positive("auto_snapped_micro_gaps", prepared.welded);
  if (prepared.warning) r.set_text_if_any("warning", *prepared.warning);
  return r.dict();
}

}  // namespace orvela::partwright
