// SPDX-License-Identifier: MIT
// create_assembly, add_assembly_component and list_assembly_components.
//
// Inserting converts and checks the coordinates before it touches the host: a coordinate that is no
// number, NaN, infinite or beyond the model space would otherwise fail only after the insertion and
// leave a stray component that a retry duplicates (or, as NaN, be saved into the assembly file).
#include "matebench/assembly_tools.h"

#include <string>

#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "partwright/host_access.h"
#include "partwright/sketch/py_shape.h"

namespace orvela::matebench {

namespace {

// Creates an assembly document, inserts a component from a file, and reports an assembly's
// components and mates as Python dictionaries. The work goes through the session: get_top_part
// gives a tuple whose items 0, 1 and 2 serve as doc5, doc7 and part, and IsDetail on doc5 turns
// away a part document before an insertion or a listing goes on. The one piece of shared state is
// the module handle, which set_module must fill before neighbour is called. usable_number,
// member_or_none and neighbour also serve the mate code. Failures leave as Python exceptions,
// while several missing properties become empty or zero values.
py::module_* g_module = nullptr;

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

// Calls Python's own round, so results match what Python code would give: 1.23456 at 3 places
// becomes 1.235.
py::object round_to(double v, int places) { return builtin("round")(py::float_(v), places); }

py::object text_or_empty(py::handle obj, const char* name) {
  // An absent property and one that is None both become "", so a caller need not tell them apart;
  // any other value passes through unchanged.
  py::object v = member_or_none(obj, name);
  return v.is_none() ? py::object(py::str("")) : v;
}

// The count of the document's part collection, 0 when the host gives none.
int64_t component_count(py::handle doc5) {
  py::object coll = doc5.attr("PartCollection")(true);
  if (coll.is_none()) return 0;
  return py::int_(coll.attr("GetCount")()).cast<int64_t>();
}

}  // namespace

// The handle lives on the heap and is never freed: a static object would drop its reference at
// process exit, when the interpreter may already be gone.
void set_module(py::module_ m) { g_module = new py::module_(std::move(m)); }

py::object neighbour(const char* name) { return g_module->attr(name); }

py::object member_or_none(py::handle obj, const char* name) { return pytool::attr_or(obj, name, py::none()); }

double usable_number(py::handle v, const char* name) {
  // The check sees the converted double, so the value tested is exactly the one the caller goes on
  // to use.
  const double d = pytool::py_float(v);
  partwright::refuse_unusable_number(py::float_(d), name);
  return d;
}

py::dict create_assembly(py::handle session, py::handle name, py::handle marking, py::handle visible) {
  py::dict kw;
  kw["visible"] = visible;
  py::tuple apps = session.attr("ensure_connected")(**kw);
  py::object api7 = apps[1];
  session.attr("clear_errors")();
  // The number 5 is used when the session's c2d has no constant of this name.
  py::object type = builtin("getattr")(session.attr("c2d"), "ksDocumentAssembly", 5);
  py::object doc = api7.attr("Documents").attr("Add")(type, visible);
  if (doc.is_none()) pytool::raise_python(PyExc_RuntimeError, "КОМПАС-3D не смог создать новый документ сборки (.a3d).");
  // Asked for after the document is added, because the name and marking below are written to the
  // part this call returns.
  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part = top[2];
  // None and "" both skip the assignment, so the value the part already has stays. The single
  // Update follows both assignments.
  if (pytool::py_truth(name)) part.attr("name") = name;
  if (pytool::py_truth(marking)) part.attr("marking") = marking;
  part.attr("Update")();
  return pytool::ToolResult("ok")
      .set("document_type", "assembly_3d")
      .set("document_name", text_or_empty(doc7, "Name"))
      .set("assembly_name", py::object(part.attr("name")))
      .set("marking", py::object(part.attr("marking")))
      .dict();
}

py::dict add_assembly_component(py::handle session, py::handle file_path, py::handle x, py::handle y, py::handle z,
                                py::handle fixed, py::handle external_link) {
  py::object os_path = py::module_::import("os.path");
  // A relative path is resolved against the process's current directory, and the absolute form is
  // used for the check, the insertion, the error texts and the result.
  py::object path = os_path.attr("abspath")(file_path);
  const std::string path_text = pytool::py_str(path);
  if (!pytool::py_truth(os_path.attr("isfile")(path)))
    pytool::raise_python(PyExc_FileNotFoundError, "Файл компонента для вставки в сборку не найден: " + path_text);
  // All three are converted before the session is first used, so a bad z stops the call as early
  // as a bad x.
  const double xf = usable_number(x, "x"), yf = usable_number(y, "y"), zf = usable_number(z, "z");

  py::tuple top = session.attr("get_top_part")();
  py::object doc5 = top[0], part = top[2];
  if (pytool::py_truth(doc5.attr("IsDetail")()))
    pytool::raise_python(PyExc_ValueError,
             "Активный документ является деталью (.m3d), а не сборкой (.a3d). Сначала создайте сборку через "
             "create_assembly.");
  session.attr("clear_errors")();
  // Taken before the insertion because it is needed twice later: as the fallback index and to tell
  // whether this is the first component.
  const int64_t before = component_count(doc5);
  py::object slot = doc5.attr("GetPart")(builtin("getattr")(session.attr("c3d"), "pNew_Part", 0));
  py::object ok = doc5.attr("SetPartFromFile")(path, slot, pytool::py_truth(external_link));
  if (!pytool::py_truth(ok)) {
    pytool::raise_python(PyExc_RuntimeError, "Не удалось вставить компонент '" + path_text + "' в сборку. " +
                                                 partwright::last_error_text(session));
  }
  py::object coll = doc5.attr("PartCollection")(true);
  // Indices start at 0 and the new component is taken to be the last: with 2 components before and
  // 3 after, the index is 2. Without a collection the earlier count serves, which is the same
  // number when one component was added.
  py::object index = coll.is_none() ? py::object(py::int_(before))
                                    : py::object(py::int_(coll.attr("GetCount")()) - py::int_(1));
  py::object comp = doc5.attr("GetPart")(index);
  // The slot that was filled from the file stands in when the lookup by index gives nothing.
  if (comp.is_none()) comp = slot;
  py::object placement = comp.attr("GetPlacement")();
  const bool placed = !placement.is_none();
  if (placed) {
    // The origin is set on the placement object, which is then handed back to the component and
    // followed by UpdatePlacement; keep these three calls in this order.
    placement.attr("SetOrigin")(xf, yf, zf);
    comp.attr("SetPlacement")(placement);
    comp.attr("UpdatePlacement")();
  }
  // None means the caller left the choice open: the component is fixed when the assembly was empty
  // before, and free otherwise. An explicit False keeps even the first one free.
  const bool fix = fixed.is_none() ? before == 0 : pytool::py_truth(fixed);
  comp.attr("fixedComponent") = fix;
  comp.attr("Update")();
  part.attr("RebuildModel")();
  py::list origin;
  for (double v : {xf, yf, zf}) origin.append(py::float_(v));
  pytool::ToolResult r("ok");
  // The fixed flag is read back from the component, so the answer shows the state the host holds,
  // not the one requested.
  r.set("component_index", index)
      .set("component_name", text_or_empty(comp, "name"))
      .set("file_path", path)
      .set("origin", origin)
      .set("fixed", pytool::py_truth(comp.attr("fixedComponent")));
  // Without a placement object the insertion still counts as done. The warning is added only if
  // some coordinate is nonzero, since a request for 0, 0, 0 asked for no shift.
  if (!placed && (xf != 0.0 || yf != 0.0 || zf != 0.0))
    r.set("warning", "КОМПАС-3D не дал объект положения компонента: компонент не перемещён в точку origin, он "
                     "стоит там, где его поставил КОМПАС-3D.");
  return r.dict();
}

py::list origin_from_answer(py::handle answer) {
  py::list zero;
  for (int i = 0; i < 3; ++i) zero.append(py::float_(0.0));
  try {
    // A string is also a sequence, so it is ruled out by name; otherwise its characters would be
    // read as coordinates.
    if (!PySequence_Check(answer.ptr()) || PyUnicode_Check(answer.ptr())) return zero;
    py::sequence s = py::reinterpret_borrow<py::sequence>(answer);
    const py::ssize_t n = py::len(s);
    py::ssize_t first = 0;
    // The first item is skipped only when it is a real bool and three more follow: (True, 1.23456,
    // 2, 3) gives [1.235, 2.0, 3.0]. Four plain numbers give the first three.
    if (n >= 4 && PyBool_Check(py::object(s[0]).ptr())) first = 1;
    else if (n < 3) return zero;
    py::list out;
    for (py::ssize_t k = first; k < first + 3; ++k) out.append(round_to(pytool::py_float(s[k]), 3));
    return out;
  } catch (py::error_already_set&) {
    return zero;
  }
}

py::dict list_assembly_components(py::handle session, py::handle include_faces) {
  py::tuple top = session.attr("get_top_part")();
  py::object doc5 = top[0], doc7 = top[1];
  if (pytool::py_truth(doc5.attr("IsDetail")()))
    pytool::raise_python(PyExc_ValueError, "Активный документ — деталь (.m3d), а не сборка (.a3d).");
  const bool faces = pytool::py_truth(include_faces);
  const int64_t count = component_count(doc5);
  py::list components;
  for (int64_t i = 0; i < count; ++i) {
    py::object comp = doc5.attr("GetPart")(i);
    // A skipped component leaves a gap: if index 1 of 3 gives nothing, the entries carry 0 and 2
    // and components_count is 2. The index stays the one GetPart takes, so it can be passed on to
    // the mate tool.
    if (comp.is_none()) continue;
    py::list origin;
    try {
      // A None placement has no GetOrigin, so the attribute lookup raises and the handler below
      // turns that into zeros; one unreadable position does not end the listing.
      origin = origin_from_answer(comp.attr("GetPlacement")().attr("GetOrigin")());
    } catch (py::error_already_set&) {
      origin = origin_from_answer(py::none());
    }
    py::object fixed = member_or_none(comp, "fixedComponent");
    py::dict entry;
    entry["component_index"] = py::int_(i);
    entry["name"] = text_or_empty(comp, "name");
    entry["marking"] = text_or_empty(comp, "marking");
    entry["file_name"] = text_or_empty(comp, "fileName");
    entry["fixed"] = py::bool_(!fixed.is_none() && pytool::py_truth(fixed));
    entry["origin"] = origin;
    // This call stands outside the try block, so an error in it ends the whole listing.
    entry["bounding_box_mm"] = neighbour("get_bounding_box")(session, comp);
    if (faces) {
      py::list records;
      for (py::handle pair : neighbour("collect_faces")(session, comp)) {
        py::sequence p = py::reinterpret_borrow<py::sequence>(pair);
        if (!PySequence_Check(pair.ptr()) || py::len(p) != 2)
          pytool::raise_python(PyExc_TypeError, "collect_faces: элемент не является парой (грань, описание).");
        records.append(p[1]);
      }
      // Counted before the cut: a component with 55 faces reports 55 here and lists the first 40.
      entry["faces_count"] = py::int_(py::len(records));
      entry["faces"] = records[py::slice(0, 40, 1)];
    }
    components.append(entry);
  }
  py::list mates;
  py::object coll = doc5.attr("MateConstraintCollection")();
  const int64_t mate_count = coll.is_none() ? 0 : py::int_(coll.attr("GetCount")()).cast<int64_t>();
  for (int64_t m = 0; m < mate_count; ++m) {
    py::object mate = coll.attr("GetByIndex")(m);
    if (mate.is_none()) continue;
    py::object type = member_or_none(mate, "constraintType");
    py::object distance = member_or_none(mate, "distance");
    py::object direction = member_or_none(mate, "direction");
    py::dict entry;
    entry["mate_index"] = py::int_(m);
    // -1 marks a mate that gives no type, while a missing distance or direction is reported as 0.
    entry["constraint_type_code"] = type.is_none() ? py::int_(-1) : py::int_(builtin("int")(type));
    entry["distance_or_angle"] = distance.is_none() ? py::object(py::float_(0.0))
                                                    : round_to(pytool::py_float(distance), 4);
    entry["direction"] = direction.is_none() ? py::int_(0) : py::int_(builtin("int")(direction));
    mates.append(entry);
  }
  return pytool::ToolResult::query()
      .set("assembly_name", text_or_empty(doc7, "Name"))
      .set("components_count", py::int_(py::len(components)))
      .set("components", components)
      .set("mates_count", py::int_(py::len(mates)))
      .set("mates", mates)
      .dict();
}

}  // namespace orvela::matebench
