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
#include "outside/topology/host_topology.h"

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

// How many faces and edges the tree lists in full; the counts are of all of them.
constexpr size_t kFacesShown = 60;
constexpr size_t kEdgesShown = 80;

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
    // The summaries are those collect_faces and collect_edges give, read in one pass: only the faces and
    // edges shown are described in full, the others as far as their counts need.
    const topology::TopologyListing listing = topology::read_listing(session, topology::resolve_part(session, part), kFacesShown, kEdgesShown);
    py::list faces, edges;
    for (const auto& f : listing.faces) faces.append(topology::face_info_dict(f));
    for (const auto& e : listing.edges) edges.append(topology::edge_info_dict(e));
    r.set("faces_count", py::int_(listing.faces_count));
    r.set("edges_count", py::int_(listing.edges_count));
    r.set("faces", faces);
    r.set("edges", edges);
  }
  return r.dict();
}

}  // namespace orvela::partwright
