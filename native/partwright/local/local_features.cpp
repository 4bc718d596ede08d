// SPDX-License-Identifier: MIT
// Fillets, chamfers and shells. The fillet and the chamfer share their steps: check the size, take the
// active part, clear the host's errors, pick the edges, make the feature, fill its definition, hand it
// the edges, name it, Create(), rebuild. The shell takes the same steps with faces. The pick is walked
// twice, once to hand the entities to the host and once for the numbers in the result, so a pick that
// is not a list of (entity, summary) pairs fails at the first walk, before Create().
#include "partwright/local/local_features.h"

#include <string>
#include <vector>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "partwright/host_access.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_float;
using pytool::py_format_g;
using pytool::py_str;
using pytool::py_truth;

py::object top_part(py::handle session) {
  py::tuple top = session.attr("get_top_part")();
  return top[2];
}

// Hands each picked entity to the definition's list, in order.
void add_picked(py::handle collection, py::handle picked) {
  py::object add = collection.attr("Add");
  for (py::handle pair : picked) add(unpack_pair(pair).first);
}

// The summaries' numbers under `key`, in the order of the pick.
py::list picked_numbers(py::handle picked, const char* key) {
  py::list out;
  for (py::handle pair : picked) out.append(unpack_pair(pair).second[py::str(key)]);
  return out;
}

// The edges a fillet or chamfer works on: the caller's selector when set; no word when edge numbers, a
// point or an edge radius say which; every edge of the part when nothing does.
py::object pick_edges(py::handle session, py::handle part, py::handle edge_ids, py::handle selector,
                      py::handle nearest_to, py::handle edge_radius) {
  py::object word = py::none();
  if (py_truth(selector)) {
    word = py::reinterpret_borrow<py::object>(selector);
  } else if (!py_truth(edge_ids) && !py_truth(nearest_to) && !py_truth(edge_radius)) {
    word = py::str("all_edges");
  }
  return topology_module().attr("select_edges")(session, part, py::arg("edge_ids") = edge_ids,
                                                py::arg("selector") = word, py::arg("nearest_to") = nearest_to,
                                                py::arg("radius") = edge_radius);
}

// Names, creates and rebuilds: the steps after the definition is filled. A refusal raises
// `opening` + the name in single quotes + `closing` + the host's text (or `hint`).
py::object name_and_create(py::handle session, py::handle part, py::handle entity, py::handle operation_name,
                           const std::string& default_name, const std::string& opening, const std::string& closing,
                           const std::string& hint) {
  py::object name = feature_name_or(operation_name, default_name);
  entity.attr("name") = name;
  if (!py_truth(entity.attr("Create")())) {
    pytool::raise_python(PyExc_RuntimeError, opening + "'" + py_str(name) + "'" + closing + host_error_or(session, hint));
  }
  part.attr("RebuildModel")();
  return name;
}

}  // namespace

const ToolDecl kApplyFilletDecl{"apply_fillet",
                                {{"session", "KompasSession"},
                                 {"radius", "float"},
                                 {"edge_ids", "Optional[list[int]]", nullptr},
                                 {"selector", "Optional[str]", nullptr},
                                 {"nearest_to", "Optional[list[float]]", nullptr},
                                 {"edge_radius", "Optional[float]", nullptr},
                                 {"tangent_chain", "bool", true},
                                 {"operation_name", "Optional[str]", nullptr}},
                                "dict[str, Any]",
                                "Скругляет выбранные рёбра детали заданным радиусом."};

py::object apply_fillet(py::handle session, py::handle radius, py::handle edge_ids, py::handle selector,
                        py::handle nearest_to, py::handle edge_radius, py::handle tangent_chain,
                        py::handle operation_name) {
  if (!above_zero(radius)) pytool::raise_python(PyExc_ValueError, "Радиус скругления должен быть > 0.");
  refuse_unusable_number(radius, "radius");
  py::object part = top_part(session);
  session.attr("clear_errors")();
  py::object picked = pick_edges(session, part, edge_ids, selector, nearest_to, edge_radius);
  py::object entity = part.attr("NewEntity")(c3d(session, "o3d_fillet"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("radius") = py::float_(py_float(radius));
  definition.attr("tangent") = py::bool_(py_truth(tangent_chain));
  add_picked(definition.attr("array")(), picked);
  py::object name = name_and_create(session, part, entity, operation_name, "Fillet_R" + py_format_g(radius),
                                    "Скругление ", " не выполнено. ",
                                    "Возможно, радиус скругления слишком велик для выбранных рёбер.");
  pytool::ToolResult r("ok");
  r.set("operation_name", name);
  r.set("radius", py::float_(py_float(radius)));
  r.set("filleted_edges", picked_numbers(picked, "edge_id"));
  return r.dict();
}

const ToolDecl kApplyChamferDecl{
    "apply_chamfer",
    {{"session", "KompasSession"},
     {"distance1", "float"},
     {"distance2", "Optional[float]", nullptr},
     {"angle_deg", "Optional[float]", nullptr},
     {"edge_ids", "Optional[list[int]]", nullptr},
     {"selector", "Optional[str]", nullptr},
     {"nearest_to", "Optional[list[float]]", nullptr},
     {"edge_radius", "Optional[float]", nullptr},
     {"tangent_chain", "bool", true},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Строит фаску на выбранных рёбрах (по двум катетам d1 x d2 или по катету d1 и углу angle_deg)."};

py::object apply_chamfer(py::handle session, py::handle distance1, py::handle distance2, py::handle angle_deg,
                         py::handle edge_ids, py::handle selector, py::handle nearest_to, py::handle edge_radius,
                         py::handle tangent_chain, py::handle operation_name) {
  if (!above_zero(distance1)) pytool::raise_python(PyExc_ValueError, "Размер фаски distance1 должен быть > 0.");
  refuse_unusable_number(distance1, "distance1");
  py::object part = top_part(session);
  session.attr("clear_errors")();
  py::object picked = pick_edges(session, part, edge_ids, selector, nearest_to, edge_radius);
  py::object entity = part.attr("NewEntity")(c3d(session, "o3d_chamfer"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("tangent") = py::bool_(py_truth(tangent_chain));
  const double leg1 = py_float(distance1);
  py::object second_leg = py::none();
  py::object angle = py::none();
  if (!angle_deg.is_none()) {
    // A given angle makes it a leg-and-angle chamfer, whatever distance2 says; an angle of 0 is given.
    angle = py::float_(py_float(angle_deg));
    definition.attr("SetChamferParam")(false, leg1, angle);
  } else {
    second_leg = py::float_(!distance2.is_none() && above_zero(distance2) ? py_float(distance2) : leg1);
    definition.attr("SetChamferParam")(true, leg1, second_leg);
  }
  add_picked(definition.attr("array")(), picked);
  py::object name = name_and_create(session, part, entity, operation_name, "Chamfer_" + py_format_g(distance1),
                                    "Фаска ", " не выполнена. ",
                                    "Возможно, катет фаски слишком велик для выбранных рёбер.");
  pytool::ToolResult r("ok");
  r.set("operation_name", name);
  r.set("distance1", py::float_(leg1));
  r.set("distance2", second_leg);
  r.set("angle_deg", angle);
  r.set("chamfered_edges", picked_numbers(picked, "edge_id"));
  return r.dict();
}

const ToolDecl kApplyShellDecl{"apply_shell",
                               {{"session", "KompasSession"},
                                {"thickness", "float"},
                                {"open_face_ids", "Optional[list[int]]", nullptr},
                                {"open_face_selector", "Optional[str]", "top"},
                                {"outward", "bool", false},
                                {"operation_name", "Optional[str]", nullptr}},
                               "dict[str, Any]",
                               "Преобразует твёрдое тело в тонкостенную оболочку с удалением указанных граней."};

py::object apply_shell(py::handle session, py::handle thickness, py::handle open_face_ids,
                       py::handle open_face_selector, py::handle outward, py::handle operation_name) {
  if (!above_zero(thickness)) {
    pytool::raise_python(PyExc_ValueError, "Толщина стенки оболочки thickness должна быть > 0.");
  }
  refuse_unusable_number(thickness, "thickness");
  py::object part = top_part(session);
  session.attr("clear_errors")();
  py::object word = py_truth(open_face_ids) ? py::none() : py::reinterpret_borrow<py::object>(open_face_selector);
  py::object picked = topology_module().attr("select_faces")(session, part, py::arg("face_ids") = open_face_ids,
                                                             py::arg("selector") = word);
  py::object entity = part.attr("NewEntity")(c3d(session, "o3d_shellOperation"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("thickness") = py::float_(py_float(thickness));
  // thinType true keeps the wall inside the body's surface.
  definition.attr("thinType") = py::bool_(!py_truth(outward));
  add_picked(definition.attr("FaceArray")(), picked);
  // With no host text the message ends in "не выполнена. ", its final blank kept.
  py::object name = name_and_create(session, part, entity, operation_name, "Shell_" + py_format_g(thickness) + "mm",
                                    "Операция оболочки ", " не выполнена. ", "");
  pytool::ToolResult r("ok");
  r.set("operation_name", name);
  r.set("thickness", py::float_(py_float(thickness)));
  r.set("removed_faces", picked_numbers(picked, "face_id"));
  return r.dict();
}

}  // namespace orvela::partwright
