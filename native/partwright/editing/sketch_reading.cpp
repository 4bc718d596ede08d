// SPDX-License-Identifier: MIT
// inspect_sketch: the 2D objects of an existing sketch read back for the language model, in the order
// the host's iterator visits them. Segments (axial ones among them), circles and arcs come with their
// coordinates as the host reports them in the sketch's own axes; any other object is named by its type
// code and reference only. The sketch is opened for editing only to be read: nothing is drawn, so the
// host rebuilds nothing, and it is closed again on every path once it was opened. A sketch whose objects
// the host will not list is an error, never an empty sketch: the model would otherwise draw over what
// it cannot see.
#include <cstdint>
#include <optional>
#include <string>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/editing/editing_host.h"
#include "partwright/host_access.h"
#include "partwright/part_box.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_float;
using pytool::py_truth;

// The host's type codes of the objects read with coordinates.
constexpr int64_t kLineSegment = 1, kCircle = 2, kArc = 3;

py::float_ rounded(py::handle structure, const char* field, int places) {
  return py::float_(round_for_result(py_float(structure.attr(field)), places));
}

py::int_ style_of(py::handle structure) {
  return py::int_(py::module_::import("builtins").attr("int")(structure.attr("style")));
}

// The record of a segment, circle or arc from its filled structure.
py::dict record_of(int64_t code, py::handle p) {
  py::dict r;
  if (code == kLineSegment) {
    py::int_ style = style_of(p);
    r["type"] = style.cast<int64_t>() == 3 ? "centerline" : "line";
    r["x1"] = rounded(p, "x1", 4);
    r["y1"] = rounded(p, "y1", 4);
    r["x2"] = rounded(p, "x2", 4);
    r["y2"] = rounded(p, "y2", 4);
    r["style"] = style;
  } else if (code == kCircle) {
    r["type"] = "circle";
    r["xc"] = rounded(p, "xc", 4);
    r["yc"] = rounded(p, "yc", 4);
    r["radius"] = rounded(p, "rad", 4);
    // Doubled before rounding, so the diameter keeps the digit the rounded radius loses.
    r["diameter"] = py::float_(round_for_result(2.0 * py_float(p.attr("rad")), 4));
    r["style"] = style_of(p);
  } else {
    r["type"] = "arc";
    r["xc"] = rounded(p, "xc", 4);
    r["yc"] = rounded(p, "yc", 4);
    r["radius"] = rounded(p, "rad", 4);
    r["angle1"] = rounded(p, "ang1", 3);
    r["angle2"] = rounded(p, "ang2", 3);
    r["style"] = style_of(p);
  }
  return r;
}

py::object structure_kind(py::handle session, int64_t code) {
  if (code == kLineSegment) return c2d_or(session, "ko_LineSegParam", 11);
  if (code == kCircle) return c2d_or(session, "ko_CircleParam", 20);
  return c2d_or(session, "ko_ArcByAngleParam", 12);
}

// Walks the objects of the open sketch into `records`. Throws RuntimeError when the host gives no
// iterator or cannot prepare it.
void read_objects(py::handle session, py::handle doc2d, const std::string& sketch_name, py::list& records) {
  py::object api5 = session.attr("api5");
  py::object iterator = api5.attr("GetIterator")();
  if (iterator.is_none() || !py_truth(iterator.attr("ksCreateIterator")(0, 0))) {
    pytool::raise_python(PyExc_RuntimeError, "Не удалось перебрать объекты эскиза '" + sketch_name +
                                         "': КОМПАС-3D не подготовил итератор объектов эскиза.");
  }
  py::object get_param = doc2d.attr("ksGetObjParam");
  py::object move = iterator.attr("ksMoveIterator");
  for (py::object ref = move("F"); py_truth(ref); ref = move("N")) {
    const int64_t code = py::int_(get_param(ref, py::none(), 0)).cast<int64_t>();
    if (code == kLineSegment || code == kCircle || code == kArc) {
      py::object p = api5.attr("GetParamStruct")(structure_kind(session, code));
      if (!p.is_none() && py_truth(get_param(ref, p, -1))) records.append(record_of(code, p));
      continue;
    }
    py::dict other;
    other["type"] = "kompas_2d_obj_" + std::to_string(code);
    other["ref"] = py::int_(ref);
    records.append(other);
  }
  iterator.attr("ksDeleteIterator")();
}

}  // namespace

const ToolDecl kInspectSketchDecl{"inspect_sketch",
                                  {{"session", "KompasSession"}, {"sketch_name", "Optional[str]", nullptr}},
                                  "dict[str, Any]",
                                  "Читает геометрические 2D-примитивы внутри существующего эскиза открытой 3D-детали."};

py::object inspect_sketch(py::handle session, py::handle sketch_name) {
  py::tuple top = session.attr("get_top_part")();
  py::object part = top[2];
  py::object sketch = find_sketch_entity(session, part, sketch_name);
  const std::string name = text_attr(sketch, "name");
  py::object definition = sketch.attr("GetDefinition")();
  py::object doc2d = definition.attr("BeginEdit")();
  if (doc2d.is_none()) pytool::raise_python(PyExc_RuntimeError, "Не удалось открыть эскиз '" + name + "' для чтения.");

  py::list records;
  try {
    read_objects(session, doc2d, name, records);
  } catch (...) {
    // The sketch is closed before the error goes on; an error of the closing itself replaces it.
    py::error_already_set failure = pytool::current_python_error();
    definition.attr("EndEdit")();
    throw failure;
  }
  definition.attr("EndEdit")();

  pytool::ToolResult r("ok");
  r.set("sketch_name", py::str(name));
  r.set("primitives_count", static_cast<int64_t>(records.size()));
  r.set("primitives", records);
  return r.dict();
}

}  // namespace orvela::partwright
