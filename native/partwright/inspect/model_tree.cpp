// SPDX-License-Identifier: MIT
// inspect_model_tree: the construction tree of the active part or assembly as the language model reads
// it. Every feature is shown the same way, whatever its kind: its name, suppression, whether the host
// built it and why not, and how many variables it has. Only the walk over the features forgives host
// errors (the records read before one stay); every other failure is raised.
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/inspect/inspect_host.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_truth;

py::dict feature_record(py::handle f) {
  py::dict rec;
  rec["name"] = attr_or(f, "Name", py::str(""));
  rec["excluded"] = py_truth(attr_or(f, "Excluded", py::bool_(false)));
  rec["valid"] = py_truth(attr_or(f, "Valid", py::bool_(true)));
  rec["error"] = attr_or(f, "ObjectError", py::str(""));
  py::object count_call = attr_or(f, "VariablesCount", py::none());
  py::object count = py::int_(0);
  if (!count_call.is_none() && PyCallable_Check(count_call.ptr())) {
    PyObject* n = PyNumber_Long(count_call(false, false).ptr());
    if (!n) throw py::error_already_set();
    count = py::reinterpret_steal<py::object>(n);
  }
  rec["variables_count"] = count;
  return rec;
}

py::dict short_record(py::handle f) {
  py::dict rec;
  rec["name"] = attr_or(f, "Name", py::str(""));
  rec["valid"] = py_truth(attr_or(f, "Valid", py::bool_(true)));
  return rec;
}

// The summaries of a topology collection: the second member of each (entity, summary) pair.
py::list summaries(py::handle pairs) {
  py::list out;
  for (py::handle pair : pairs) out.append(unpack_pair(pair).second);
  return out;
}

py::list first(const py::list& items, py::ssize_t n) {
  if (py::len(items) <= static_cast<size_t>(n)) return items;
  py::list out;
  for (py::ssize_t i = 0; i < n; ++i) out.append(items[i]);
  return out;
}

}  // namespace

const ToolDecl kInspectModelTreeDecl{
    "inspect_model_tree",
    {{"session", "KompasSession"}, {"include_topology", "bool", true}},
    "dict[str, Any]",
    "Возвращает полное дерево построения активной 3D-модели: операции, эскизы, переменные,\n"
    "компоненты сборки, габариты и (опционально) сводку по граням и рёбрам."};

py::object inspect_model_tree(py::handle session, py::handle include_topology) {
  py::tuple parts = session.attr("get_top_part")();
  py::object doc5 = parts[0], doc7 = parts[1], part = parts[2];
  py::object top = session.attr("cast_to")(py::object(doc7.attr("TopPart")), session.attr("mod7").attr("IFeature7"));

  py::list features;
  if (!top.is_none()) {
    try {
      py::object listing = top.attr("SubFeatures")(0, true, false);
      if (PyTuple_Check(listing.ptr()) || PyList_Check(listing.ptr())) {
        for (py::handle f : listing) features.append(feature_record(f));
      } else if (!listing.is_none()) {
        features.append(short_record(listing));
      }
    } catch (py::error_already_set& e) {
      if (!pytool::ordinary_error(e)) throw;
    } catch (const std::exception&) {
      // A conversion failing inside the binding stops the walk like a host error.
    }
  }
  py::object variables = py::dict(list_variables(session, py::bool_(true)))["variables"];

  pytool::ToolResult r = pytool::ToolResult::query();
  r.set("document_name", attr_or(doc7, "Name", py::str("")));
  r.set("path", attr_or(doc7, "PathName", py::str("")));
  r.set("is_assembly", !py_truth(doc5.attr("IsDetail")()));
  r.set("part_name", py::object(part.attr("name")));
  r.set("marking", py::object(part.attr("marking")));
  r.set("material", py::object(part.attr("material")));
  r.set("bounding_box_mm", get_bounding_box(session, part));
  r.set("features_count", py::int_(py::len(features)));
  r.set("features", features);
  r.set("variables", variables);
  if (py_truth(include_topology)) {
    py::object topology = topology_module();
    py::list faces = summaries(topology.attr("collect_faces")(session, part));
    py::list edges = summaries(topology.attr("collect_edges")(session, part));
    r.set("faces_count", py::int_(py::len(faces)));
    r.set("edges_count", py::int_(py::len(edges)));
    r.set("faces", first(faces, 60));
    r.set("edges", first(edges, 80));
  }
  return r.dict();
}

}  // namespace orvela::partwright
