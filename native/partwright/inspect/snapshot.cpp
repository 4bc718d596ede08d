// SPDX-License-Identifier: MIT
// get_active_document_snapshot: what the user has open, read at the start of every agent turn within a
// 4-second wait. It reads the tree without the face and edge summary, counts faces with one collection
// count and hands on feature names only and at most 30 variables. Reaching the host and reading the
// document list may fail the call; reading the model may not: its failure is reported in the record,
// and the model's keys are added only when all of them were read.
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/inspect/inspect_host.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

constexpr size_t kSnapshotVariables = 30;

std::string error_message(const py::error_already_set& e) {
  try {
    return pytool::py_str(e.value());
  } catch (py::error_already_set&) {
    return e.what();
  }
}

}  // namespace

const ToolDecl kGetActiveDocumentSnapshotDecl{
    "get_active_document_snapshot",
    {{"session", "KompasSession"}},
    "dict[str, Any]",
    "Быстрый снимок контекста текущего открытого документа КОМПАС-3D для ИИ-агента,\n"
    "чтобы ИИ видел открытую пользователем модель и редактировал её на месте."};

py::object get_active_document_snapshot(py::handle session) {
  py::object open_documents = py::dict(get_kompas_status(session))["open_documents"];
  py::tuple apps = session.attr("ensure_connected")();
  py::object active = apps[1].attr("ActiveDocument");

  pytool::ToolResult r = pytool::ToolResult::query();
  if (active.is_none()) {
    r.set("has_active_document", false);
    r.set("open_documents", open_documents);
    return r.dict();
  }
  PyObject* code_obj = PyNumber_Long(attr_or(active, "DocumentType", py::int_(0)).ptr());
  if (!code_obj) throw py::error_already_set();
  py::object code = py::reinterpret_steal<py::object>(code_obj);
  r.set("has_active_document", true);
  r.set("active_name", attr_or(active, "Name", py::str("")));
  r.set("active_path", attr_or(active, "PathName", py::str("")));
  r.set("document_type_code", code);
  r.set("open_documents", open_documents);

  auto is = [&](const char* name, long dflt) { return code.equal(c2d_or(session, name, dflt)); };
  if (is("ksDocumentPart", 4) || is("ksDocumentAssembly", 5)) {
    try {
      py::dict tree = inspect_model_tree(session, py::bool_(false));
      py::tuple parts = session.attr("get_top_part")();
      py::object faces = parts[2].attr("EntityCollection")(c3d(session, "o3d_face"));
      py::list names;
      for (py::handle f : tree["features"]) names.append(f["name"]);
      py::list variables;
      py::list all = tree["variables"];
      for (size_t i = 0; i < py::len(all) && i < kSnapshotVariables; ++i) variables.append(all[i]);
      py::object faces_count = faces.is_none() ? py::object(py::int_(0)) : py::object(faces.attr("GetCount")());
      const char* kind = pytool::py_truth(tree["is_assembly"]) ? "assembly_3d" : "part_3d";

      r.set("kind", kind);
      r.set("part_name", py::object(tree["part_name"]));
      r.set("material", py::object(tree["material"]));
      r.set("bounding_box_mm", py::object(tree["bounding_box_mm"]));
      r.set("features", names);
      r.set("variables", variables);
      r.set("faces_count", faces_count);
    } catch (py::error_already_set& e) {
      if (!pytool::ordinary_error(e)) throw;
      r.set("inspect_warning", error_message(e));
    } catch (const std::exception& e) {
      r.set("inspect_warning", std::string(e.what()));
    }
  } else if (is("ksDocumentDrawing", 1) || is("ksDocumentFragment", 2)) {
    r.set("kind", "drawing_2d");
  }
  return r.dict();
}

}  // namespace orvela::partwright
