// SPDX-License-Identifier: MIT
// get_kompas_status: whether the host is reachable, which build runs, whether its window is visible,
// where its Bin folder is, and the documents open in it, in the host's own order.
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/tools.h"

namespace orvela::partwright {

namespace {

// The name of a host document type code; "unknown(<code>)" for any code outside the six.
std::string document_type_name(const py::object& code) {
  // The order is the mapping: code c takes entry c - 1, so code 4 gives "part_3d (.m3d)". A new
  // entry also needs the loop bound raised.
  static const char* const names[] = {"drawing_2d (.cdw)", "fragment_2d (.frw)", "specification (.spw)",
                                      "part_3d (.m3d)",    "assembly_3d (.a3d)", "text (.kdw)"};
  for (long c = 1; c <= 6; ++c) {
    // Compares as Python objects, so a code too large for a C long falls through to "unknown"
    // instead of failing in a conversion.
    if (code.equal(py::int_(c))) return names[c - 1];
  }
  return "unknown(" + pytool::py_str(code) + ")";
}

py::object int_of(py::handle v) {
  // Converts as Python's int() does and returns a new reference, which the steal below takes over.
  // None raises TypeError.
  PyObject* i = PyNumber_Long(v.ptr());
  if (!i) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(i);
}

}  // namespace

const ToolDecl kGetKompasStatusDecl{"get_kompas_status",
                                    {{"session", "KompasSession"}},
                                    "dict[str, Any]",
                                    "Возвращает состояние подключения к КОМПАС-3D и список открытых документов."};

py::object get_kompas_status(py::handle session) {
  py::tuple apps = session.attr("ensure_connected")();
  py::object api7 = apps[1];
  py::object documents = api7.attr("Documents");
  const py::ssize_t count = py::int_(documents.attr("Count")).cast<py::ssize_t>();
  py::list open_documents;
  for (py::ssize_t i = 0; i < count; ++i) {
    py::object doc = documents.attr("Item")(i);
    // An empty position is skipped but still counted by `i`, so "index" stays the host's position,
    // the one activate_document accepts. With None at position 1 of three, the records carry 0 and
    // 2.
    if (doc.is_none()) continue;
    // A document without the member gets code 0, which is listed as "unknown(0)".
    py::object type_code = int_of(attr_or(doc, "DocumentType", py::int_(0)));
    py::object name = attr_or(doc, "Name", py::str(""));
    py::object path = attr_or(doc, "PathName", py::str(""));
    const bool active = pytool::py_truth(attr_or(doc, "Active", py::bool_(false)));
    const bool changed = pytool::py_truth(attr_or(doc, "Changed", py::bool_(false)));
    py::dict record;
    record["index"] = py::int_(i);
    record["name"] = name;
    record["path"] = path;
    record["type_code"] = type_code;
    record["type"] = document_type_name(type_code);
    record["active"] = active;
    record["changed"] = changed;
    open_documents.append(record);
  }
  py::object application = api7.attr("ApplicationName")(true);
  py::object build = attr_or(api7, "BuildNumber", py::str(""));
  // Read without a default, unlike the build number: a missing member raises here and no status is
  // returned.
  const bool visible = pytool::py_truth(api7.attr("Visible"));

  pytool::ToolResult r = pytool::ToolResult::query();
  r.set("connected", true);
  r.set("application", application);
  r.set("build", build);
  r.set("visible", visible);
  r.set("kompas_bin", py::object(session.attr("kompas_bin")));
  // Counts the records made, not the host's Count, so it agrees with the list even when positions
  // were skipped.
  r.set("open_documents_count", py::int_(py::len(open_documents)));
  r.set("open_documents", open_documents);
  return r.dict();
}

}  // namespace orvela::partwright
