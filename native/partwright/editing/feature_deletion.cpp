// SPDX-License-Identifier: MIT
// delete_feature: one feature or sketch of the active part deleted by its tree name, then the model
// rebuilt. The name is looked for first among the API7 features of the top part, which are deleted
// through their own Delete(); only a name the tree does not show is looked for in the API5 collections
// of seventeen kinds and deleted through the API5 document. The status tells whether the host
// confirmed the deletion ("deleted") or not ("attempted": the host refused, or the feature offers no
// Delete).
//
// The feature's layout record leaves the registry exactly when the host confirmed the deletion, on
// either path: a feature still in the model keeps its record, so relative placement still finds it, and
// a deleted one is offered no more.
//
// A deletion can leave the part in pieces (the boss that joined two others gone): the tree path then
// warns as the layout listing does, beside the body count.
#include <string>
#include <vector>

#include "tooling/pytool.h"
#include "partwright/editing/editing_host.h"
#include "partwright/host_access.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_truth;

// The kinds the API5 fallback searches, in this order.
constexpr const char* kFallbackKinds[] = {
    "o3d_fillet",        "o3d_chamfer",       "o3d_thread",          "o3d_shellOperation",
    "o3d_cutExtrusion",  "o3d_bossExtrusion", "o3d_baseExtrusion",   "o3d_cutRotated",
    "o3d_bossRotated",   "o3d_baseRotated",   "o3d_circularCopy",    "o3d_meshCopy",
    "o3d_mirrorOperation", "o3d_mirrorAllOperation", "o3d_sketch", "o3d_planeOffset",
    "o3d_planeAngle"};

py::object deleted_result(bool confirmed, const std::string& name) {
  pytool::ToolResult r(confirmed ? "deleted" : "attempted");
  r.set("deleted_feature", py::str(name));
  return r.dict();
}

}  // namespace

const ToolDecl kDeleteFeatureDecl{"delete_feature",
                                  {{"session", "KompasSession"}, {"feature_name", "str"}},
                                  "dict[str, Any]",
                                  "Удаляет операцию или эскиз из дерева построения по имени и перестраивает модель."};

py::object delete_feature(py::handle session, py::handle feature_name) {
  const std::string asked = required_feature_name(feature_name);
  py::tuple top = session.attr("get_top_part")();
  py::object doc5 = top[0], doc7 = top[1], part = top[2];
  py::object feature7 = session.attr("mod7").attr("IFeature7");
  py::object top_feature = session.attr("cast_to")(doc7.attr("TopPart"), feature7);
  const NameKeys keys(asked);

  py::list tree;
  if (!top_feature.is_none()) tree = as_item_list(top_feature.attr("SubFeatures")(0, true, false));

  for (py::handle element : tree) {
    const std::string name = stripped_name(element, "Name");
    if (!keys.matches(name)) continue;
    py::object feature = session.attr("cast_to")(element, feature7);
    bool confirmed = false;
    if (!feature.is_none() && has_attr(feature, "Delete")) confirmed = py_truth(feature.attr("Delete")());
    if (confirmed) remove_layout_record(doc7, name);
    rebuild_part(doc7, part);
    py::dict r = deleted_result(confirmed, name);
    const int64_t bodies = get_bodies_count(session, doc7);
    r["bodies_count"] = bodies;
    r["bounding_box_mm"] = get_bounding_box(session, part);
    add_warning(r, several_bodies_warning(bodies));
    return r;
  }

  std::vector<py::object> kinds;
  for (const char* kind : kFallbackKinds) kinds.push_back(c3d(session, kind));
  for (const py::object& kind : kinds) {
    py::object collection = part.attr("EntityCollection")(kind);
    if (collection.is_none()) continue;
    const int64_t count = py::int_(collection.attr("GetCount")()).cast<int64_t>();
    for (int64_t i = count - 1; i >= 0; --i) {
      py::object entity = collection.attr("GetByIndex")(i);
      if (entity.is_none()) continue;
      const std::string name = stripped_name(entity, "name");
      if (!keys.matches(name)) continue;
      const bool confirmed = py_truth(doc5.attr("DeleteObject")(entity));
      if (confirmed) remove_layout_record(doc7, name);
      rebuild_part(doc7, part);
      py::dict r = deleted_result(confirmed, name);
      r["bounding_box_mm"] = get_bounding_box(session, part);
      return r;
    }
  }

  py::list names;
  for (py::handle element : tree) names.append(py::str(text_attr(element, "Name")));
  pytool::raise_python(PyExc_ValueError, "Операция/элемент '" + message_value(asked) + "' не найдена в дереве. Доступные: " +
                                     py::repr(names).cast<std::string>());
}

}  // namespace orvela::partwright
