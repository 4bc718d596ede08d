// SPDX-License-Identifier: MIT
// edit_sketch: an existing sketch changed in place, so every feature built on it follows the new
// contour at the rebuild. Modes: "replace" (the default) and "clear" delete the sketch's objects and
// draw the new shapes ("clear" may draw none); any other word keeps the objects and adds the shapes.
//
// The order is what keeps a sketch from being half destroyed:
//   1. refuse an empty list outside the exact mode "clear";
//   2. prepare the shapes (welds and contour warning) and run the drawer over every one of them without
//      the host: a shape it refuses fails the tool here, before the host is touched;
//   3. get the part, clear the host's errors, find the sketch, open it (BeginEdit);
//   4. from here on the sketch is closed (EndEdit) on every path: in the deleting modes collect every
//      object reference first (a sketch whose objects the host will not list is an error before
//      anything is deleted or drawn), delete them, then draw the shapes;
//   5. update the sketch, rebuild, and in the deleting modes remember or forget the sketch's contour
//      warning, as sketch creation does; only "replace" also returns it.
// A host call failing inside step 4 leaves what it already deleted or drew; the sketch is then not
// updated, the model not rebuilt and the warnings not touched.
#include <cstdint>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/editing/editing_host.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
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

// mode.strip().lower(); a mode that is not text fails as strip() on it fails.
std::string normalized_mode(py::handle mode) {
  if (!PyUnicode_Check(mode.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(mode) + "' object has no attribute 'strip'");
  }
  return py_lower(py_strip(utf8_argument(mode, "mode")));
}

bool exactly(py::handle mode, const char* word) {
  return PyUnicode_Check(mode.ptr()) && PyUnicode_CompareWithASCIIString(mode.ptr(), word) == 0;
}

// Runs the drawer over every shape without drawing; the first refusal propagates as the drawer
// raises it.
void check_every_shape(const py::list& shapes) {
  NullCanvas nowhere;
  for (py::handle shape : shapes) {
    pytool::with_python_errors([&] { draw_shape(PyShapeReader(shape), nowhere); });
  }
}

// The references of every object of the open sketch, all taken before one is deleted.
std::vector<py::object> sketch_object_refs(py::handle session, const std::string& sketch_name) {
  py::object iterator = session.attr("api5").attr("GetIterator")();
  if (iterator.is_none() || !py_truth(iterator.attr("ksCreateIterator")(0, 0))) {
    const std::string host_error = last_error_text(session);
    pytool::raise_python(PyExc_RuntimeError,
                 "Не удалось перебрать объекты эскиза '" + sketch_name +
                     "' для удаления: КОМПАС-3D не подготовил итератор. Эскиз не изменён." +
                     (host_error.empty() ? std::string() : " " + host_error));
  }
  std::vector<py::object> refs;
  py::object move = iterator.attr("ksMoveIterator");
  for (py::object ref = move("F"); py_truth(ref); ref = move("N")) refs.push_back(py::int_(ref));
  iterator.attr("ksDeleteIterator")();
  return refs;
}

}  // namespace

const ToolDecl kEditSketchDecl{
    "edit_sketch",
    {{"session", "KompasSession"},
     {"shapes", "list[dict[str, Any]]"},
     {"sketch_name", "Optional[str]", nullptr},
     {"mode", "str", "replace"}},
    "dict[str, Any]",
    "\n"
    "    Редактирует существующий эскиз открытой 3D-детали на месте (mode='replace' очищает старый контур\n"
    "    и рисует новый; mode='append' дорисовывает примитивы в эскиз) и автоматически перестраивает всю "
    "модель!"};

py::object edit_sketch(py::handle session, py::handle shapes, py::handle sketch_name, py::handle mode) {
  const bool has_shapes = py_truth(shapes);
  if (!has_shapes && !exactly(mode, "clear")) {
    pytool::raise_python(PyExc_ValueError, "Передайте список новых примитивов shapes для редактирования эскиза.");
  }
  const std::string word = normalized_mode(mode);
  const bool deleting = word == "replace" || word == "clear";
  PreparedShapes prepared;
  if (has_shapes) {
    prepared = prepare_sketch_shapes(shapes, kSnapTolerance);
    check_every_shape(prepared.shapes);
  }

  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part = top[2];
  session.attr("clear_errors")();
  py::object sketch = find_sketch_entity(session, part, sketch_name);
  py::object definition = sketch.attr("GetDefinition")();
  py::object doc2d = definition.attr("BeginEdit")();
  if (doc2d.is_none()) {
    pytool::raise_python(PyExc_RuntimeError,
                 "Не удалось войти в режим редактирования эскиза '" + text_attr(sketch, "name") + "'.");
  }

  int64_t deleted = 0, drawn = 0;
  try {
    if (deleting) {
      py::object remove = doc2d.attr("ksDeleteObj");
      for (const py::object& ref : sketch_object_refs(session, text_attr(sketch, "name"))) {
        if (py_truth(remove(ref))) ++deleted;
      }
    }
    HostCanvas canvas(doc2d, session);
    for (py::handle shape : prepared.shapes) {
      pytool::with_python_errors([&] { draw_shape(PyShapeReader(shape), canvas); });
      ++drawn;
    }
  } catch (...) {
    // The sketch is closed before the error goes on; an error of the closing itself replaces it.
    py::error_already_set failure = pytool::current_python_error();
    definition.attr("EndEdit")();
    throw failure;
  }
  definition.attr("EndEdit")();

  sketch.attr("Update")();
  rebuild_part(doc7, part);
  const std::string name = text_attr(sketch, "name");
  const bool warned = prepared.warning && !prepared.warning->empty();
  if (deleting) {
    if (warned) set_sketch_contour_warning(pytool::py_str(doc_key(doc7)), name, *prepared.warning);
    else remove_sketch_contour_warning(name);
  }

  pytool::ToolResult r("ok");
  r.set("sketch_name", py::str(name));
  r.set("mode", mode);
  r.set("deleted_primitives", deleted);
  r.set("drawn_primitives", drawn);
  r.set("bounding_box_mm", get_bounding_box(session, part));
  const int64_t bodies = get_bodies_count(session, doc7);
  r.set("bodies_count", bodies);
  r.set_count_if_positive("auto_snapped_micro_gaps", prepared.welded);
  // The map feeds the extrusion's diagnosis in both deleting modes; the result shows the warning only
  // to a caller who redrew the contour, as sketch creation does.
  py::dict result = r.dict();
  if (word == "replace" && warned) add_warning(result, *prepared.warning);
  // A changed profile can split the part; the model is rebuilt, so the count is the new part's.
  add_warning(result, several_bodies_warning(bodies));
  return result;
}

}  // namespace orvela::partwright
