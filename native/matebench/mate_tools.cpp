// SPDX-License-Identifier: MIT
// _resolve_mate_entity and add_assembly_mate: one mate between faces or planes of two components (or
// of the assembly's own top part), the alignment tried again in the fixed order -1, 1, 0 (without the
// first code) until the host accepts it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"
#include "matebench/assembly_tools.h"
#include "partwright/host_access.h"
#include "partwright/sketch/py_shape.h"

namespace orvela::matebench {

namespace {

// The 17 words of the mate kinds and the constant each stands for.
const std::pair<const char*, const char*> kMateWords[] = {
    {"coincidence", "mc_Coincidence"},   {"coincident", "mc_Coincidence"},
    {"совпадение", "mc_Coincidence"},    {"concentric", "mc_Concentric"},
    {"coaxial", "mc_Concentric"},        {"соосность", "mc_Concentric"},
    {"parallel", "mc_Parallel"},         {"параллельность", "mc_Parallel"},
    {"perpendicular", "mc_Perpendicular"}, {"перпендикулярность", "mc_Perpendicular"},
    {"distance", "mc_Distance"},         {"расстояние", "mc_Distance"},
    {"angle", "mc_Angle"},               {"угол", "mc_Angle"},
    {"tangent", "mc_Tangency"},          {"tangency", "mc_Tangency"},
    {"касание", "mc_Tangency"},
};

// Turns the caller's wording into -1, 1 or 0. The value goes through str, strip and lower, so "
// Same " and the integer 1 both give 1, and -1 gives -1. None and unknown text give 0 without an
// error.
int alignment_code(py::handle alignment) {
  if (alignment.is_none()) return 0;
  const std::string a = pytool::py_str(py::str(alignment).attr("strip")().attr("lower")());
  if (a == "opposite" || a == "antiparallel" || a == "reverse" || a == "-1") return -1;
  if (a == "codirected" || a == "same" || a == "cooriented" || a == "1") return 1;
  return 0;
}

// For text arguments, where "" means not given. Face numbers and radii are tested with is_none
// instead, since 0 would count as empty here.
bool non_empty(py::handle v) { return !v.is_none() && pytool::py_truth(v); }

}  // namespace

py::tuple resolve_mate_entity(py::handle session, py::handle doc5, py::handle component_index, py::handle face_id,
                              py::handle face_selector, py::handle plane, py::handle radius) {
  py::object part;
  // Any negative index means the assembly itself, not just -1.
  if (pytool::py_compare(component_index, py::int_(0), Py_LT))
    part = doc5.attr("GetPart")(session.attr("c3d").attr("pTop_Part"));
  else
    part = doc5.attr("GetPart")(py::int_(py::reinterpret_borrow<py::object>(component_index)));
  const std::string index_text = pytool::py_str(component_index);
  if (part.is_none()) pytool::raise_python(PyExc_ValueError, "Компонент сборки с индексом " + index_text + " не найден.");
  // A plane settles the matter: face_id, face_selector and radius are ignored from here on.
  if (non_empty(plane)) {
    py::dict kw;
    kw["plane"] = plane;
    py::tuple r = neighbour("_resolve_base_plane_entity")(session, part, **kw);
    return py::make_tuple(r[0], py::str("comp[" + index_text + "]." + pytool::py_str(r[1])));
  }
  // The search is narrowed to cylinders when a radius is given or when the selector contains
  // "cylinder" in any letter case, as "largest_cylinder" does.
  bool cylinder = !radius.is_none();
  if (non_empty(face_selector)) {
    py::object lowered = py::str(face_selector).attr("lower")();
    cylinder = cylinder || pytool::py_truth(lowered.attr("__contains__")("cylinder"));
  }
  py::dict kw;
  if (face_id.is_none()) kw["face_ids"] = py::none();
  else {
    // select_faces receives a list of numbers, so the single face number is wrapped; None is
    // passed when no face was named.
    py::list ids;
    ids.append(face_id);
    kw["face_ids"] = ids;
  }
  kw["selector"] = face_selector;
  kw["radius"] = radius;
  kw["surface_type"] = cylinder ? py::object(py::str("cylinder")) : py::object(py::none());
  py::object answer = neighbour("select_faces")(session, part, **kw);
  // The answer may hold several matches; the first pair of face and description is the one used.
  py::object first = answer[py::int_(0)];
  py::object face = first[py::int_(0)], info = first[py::int_(1)];
  py::object tags = py::str(",").attr("join")(info[py::str("tags")]);
  // The label goes into the result and the error text. Component 2, face 7 with tags a and b reads
  // comp[2].face#7(a,b).
  return py::make_tuple(face, py::str("comp[" + index_text + "].face#" + pytool::py_str(info[py::str("face_id")]) +
                                      "(" + pytool::py_str(tags) + ")"));
}

py::dict add_assembly_mate(py::handle session, py::handle mate_type, py::handle component1_index,
                           py::handle component2_index, py::handle face1_id, py::handle face1_selector,
                           py::handle plane1, py::handle radius1, py::handle face2_id, py::handle face2_selector,
                           py::handle plane2, py::handle radius2, py::handle value, py::handle alignment) {
  // The numbers go to the host's solver and into the assembly file: checked before any host call.
  const double v = usable_number(value, "value");
  // Called for the check alone: the converted number is dropped and the caller's own value is
  // passed on. None means no radius and must be skipped, as it is no number.
  if (!radius1.is_none()) usable_number(radius1, "radius1");
  if (!radius2.is_none()) usable_number(radius2, "radius2");

  py::tuple top = session.attr("get_top_part")();
  py::object doc5 = top[0], doc7 = top[1], part = top[2];
  if (pytool::py_truth(doc5.attr("IsDetail")()))
    pytool::raise_python(PyExc_ValueError, "Активный документ — деталь (.m3d), сопряжения доступны только в сборке (.a3d).");
  py::object c3d = session.attr("c3d");
  py::dict table;
  // Built anew on each call from the session's constants. All 17 are read before the word is
  // looked up, so a constant that is absent stops the call whatever mate was asked for.
  for (const auto& [word, constant] : kMateWords) table[py::str(word)] = c3d.attr(constant);
  // Case and outer spaces do not matter, so " Distance " finds "distance". The error text quotes
  // the word as the caller wrote it.
  py::object key = py::str(mate_type).attr("strip")().attr("lower")();
  const std::string type_text = pytool::py_str(mate_type);
  if (!table.contains(key))
    pytool::raise_python(PyExc_ValueError, "Неизвестный тип сопряжения '" + type_text +
                                   "'. Допустимые: coincidence, concentric, parallel, perpendicular, distance, "
                                   "angle, tangent.");
  py::object code = table[key];
  // Compares codes and not words, so every synonym of concentric is covered.
  const bool concentric = pytool::py_compare(code, c3d.attr("mc_Concentric"), Py_EQ);
  // Chooses the selector for one side. An explicit one wins; a concentric mate with no face, plane
  // or radius on that side falls back to the largest cylinder, because it needs an axis. Otherwise
  // None goes on. The sides are judged apart, so one may name a face while the other uses the
  // fallback.
  auto selector_for = [&](py::handle selector, py::handle face_id, py::handle plane, py::handle radius) -> py::object {
    if (non_empty(selector)) return py::reinterpret_borrow<py::object>(selector);
    if (concentric && face_id.is_none() && !non_empty(plane) && radius.is_none()) return py::str("largest_cylinder");
    return py::none();
  };
  // Both ends are resolved before a constraint is added, so a wrong index or face on either side
  // leaves no mate behind.
  py::tuple e1 = resolve_mate_entity(session, doc5, component1_index, face1_id,
                                     selector_for(face1_selector, face1_id, plane1, radius1), plane1, radius1);
  py::tuple e2 = resolve_mate_entity(session, doc5, component2_index, face2_id,
                                     selector_for(face2_selector, face2_id, plane2, radius2), plane2, radius2);
  const int first = alignment_code(alignment);
  // Cleared after the ends are resolved, so that an error text read after the attempts does not
  // come from earlier work.
  session.attr("clear_errors")();
  std::vector<int> attempts{first};
  // The requested code stays first and the other two follow: a request for 1 tries 1, -1, 0, and a
  // request for 0 tries 0, -1, 1.
  for (int c : {-1, 1, 0})
    if (c != first) attempts.push_back(c);
  std::optional<int> used;
  for (int a : attempts) {
    // The loop must stop at the first accepted attempt; going on could add a second mate between
    // the same pair.
    if (pytool::py_truth(doc5.attr("AddMateConstraint")(code, e1[0], e2[0], a, 0, v))) {
      used = a;
      break;
    }
  }
  const std::string d1 = pytool::py_str(e1[1]), d2 = pytool::py_str(e2[1]);
  // An empty value means all three codes were refused. A plain int could not show this, since 0, 1
  // and -1 are all valid codes.
  if (!used) {
    const std::string why = partwright::host_error_or(
        session, "Проверьте геометрическую совместимость выбранных объектов и фиксацию компонентов.");
    pytool::raise_python(PyExc_RuntimeError, "Не удалось наложить сопряжение '" + type_text + "' между " + d1 + " и " + d2 + ". " + why);
  }
  // Both rebuilds come after an accepted mate only; a refused one has already left by the
  // exception above.
  doc7.attr("RebuildDocument")();
  part.attr("RebuildModel")();
  // alignment_used may differ from the request: if "same" is refused as 1 and accepted as -1, the
  // result reports -1, which is how the caller learns of the change.
  return pytool::ToolResult("ok")
      .set("mate_type", mate_type)
      .set("entity1", py::object(e1[1]))
      .set("entity2", py::object(e2[1]))
      .set("value", py::float_(v))
      .set("alignment_used", py::int_(*used))
      .dict();
}

}  // namespace orvela::matebench
