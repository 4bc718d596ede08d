// SPDX-License-Identifier: MIT
// The copy tools: circular and linear patterns and the mirror. All three run one frame: check their own
// arguments before the host is touched, take the top part and clear the host's error state, resolve the
// axis or plane, choose the features to copy, create the host entity and fill its definition, add the
// features to its operation array, name it, Create() it (a refusal is a runtime error with the host's
// last error text; nothing made before is removed), rebuild the part and answer.
//
// A pattern makes at most kMaxPatternInstances instances (a grid: count1 x count2, the copied features
// counted), as the host builds no more: a mistyped count is refused before it can hold the host's one
// thread for minutes.
//
// Counts reach the host as integers, and they are checked as integers: a count of 1.5 is one instance,
// so it cannot pass the "at least two" check and then build a single one.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/patterns/pattern_host.h"
#include "partwright/tools.h"

namespace orvela::partwright {

namespace {

constexpr long kMaxPatternInstances = 1000;

using pytool::py_compare;
using pytool::py_float;
using pytool::py_str;
using pytool::py_truth;

// int(v), as Python converts it (6.7 gives 6; what int() refuses raises its own error).
py::int_ as_int(py::handle v) {
  PyObject* r = PyNumber_Long(v.ptr());
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(r);
}

py::object part_of(py::handle session) {
  py::tuple top = session.attr("get_top_part")();
  return top[2];
}

// `name or default`.
// The name of a feature for a result: the empty text for a feature without one.
py::str feature_label(py::handle entity) {
  py::object name = attr_or(entity, "name", py::none());
  return name.is_none() || !py_truth(name) ? py::str("") : py::str(name);
}

// The names of the features to copy: a plain text is the one name it spells (iterated, it would be a
// list of its letters, and a feature of that very name would be reported as missing).
py::object operation_names_of(py::handle given) {
  if (PyUnicode_Check(given.ptr())) {
    py::list one;
    one.append(given);
    return one;
  }
  return py::reinterpret_borrow<py::object>(given);
}

// Adds every feature of `features` to `array` and answers their names in that order.
py::list add_features(py::handle array, py::handle features) {
  py::list names;
  for (py::handle f : features) {
    array.attr("Add")(f);
    names.append(feature_label(f));
  }
  return names;
}

// Create(), then RebuildModel(); a refusal raises `failure` + name + "'. " + the host's last error.
void create_or_raise(py::handle session, py::handle part, py::handle entity, const std::string& failure,
                     py::handle name) {
  if (!py_truth(entity.attr("Create")())) {
    throw std::runtime_error(failure + py_str(name) + "'. " + last_error_text(session));
  }
  part.attr("RebuildModel")();
}

}  // namespace

const ToolDecl kCircularPatternDecl{
    "circular_pattern",
    {{"session", "KompasSession"},
     {"count", "int"},
     {"axis", "str", "OZ"},
     {"total_angle_deg", "float", 360.0},
     {"operation_names", "Optional[list[str]]", nullptr},
     {"cylinder_face_id", "Optional[int]", nullptr},
     {"pattern_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Создаёт круговой массив операций вокруг выбранной оси (OX, OY, OZ или оси цилиндра)."};

py::object circular_pattern(py::handle session, py::handle count, py::handle axis, py::handle total_angle_deg,
                            py::handle operation_names, py::handle cylinder_face_id, py::handle pattern_name) {
  py::int_ n = as_int(count);
  if (py_compare(n, py::int_(2), Py_LT)) {
    throw py::value_error("Количество экземпляров кругового массива count должно быть >= 2.");
  }
  if (py_compare(n, py::int_(kMaxPatternInstances), Py_GT)) {
    throw py::value_error("Количество экземпляров кругового массива count должно быть <= " +
                          std::to_string(kMaxPatternInstances) + " (получено " + py_str(n) + ").");
  }
  py::object part = part_of(session);
  session.attr("clear_errors")();
  auto [axis_entity, axis_label] = unpack_pair(resolve_axis_entity(session, part, axis, cylinder_face_id));
  py::list features = find_operations_by_names(session, part, operation_names_of(operation_names));

  py::object entity = part.attr("NewEntity")(c3d(session, "o3d_circularCopy"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("SetAxis")(axis_entity);
  const double total = py_float(total_angle_deg);
  if (std::fabs(total - 360.0) < 0.001) {
    definition.attr("SetCopyParamAlongDir")(n, 360.0, true, false);
  } else {
    const double gaps = std::max(py_float(n) - 1.0, 1.0);
    definition.attr("SetCopyParamAlongDir")(n, total / gaps, false, false);
  }
  py::list copied = add_features(definition.attr("GetOperationArray")(), features);

  py::object name = feature_name_or(pattern_name, "CircularPattern_x" + py_str(count));
  entity.attr("name") = name;
  create_or_raise(session, part, entity, "Не удалось создать круговой массив '", name);

  pytool::ToolResult r("ok");
  r.set("pattern_name", name);
  r.set("axis", axis_label);
  r.set("count", n);
  r.set("copied_operations", copied);
  return r.dict();
}

const ToolDecl kLinearPatternDecl{"linear_pattern",
                                  {{"session", "KompasSession"},
                                   {"count1", "int"},
                                   {"step1", "float"},
                                   {"axis1", "str", "OX"},
                                   {"count2", "int", 1},
                                   {"step2", "float", 10.0},
                                   {"axis2", "str", "OY"},
                                   {"operation_names", "Optional[list[str]]", nullptr},
                                   {"pattern_name", "Optional[str]", nullptr}},
                                  "dict[str, Any]",
                                  "Создаёт линейный (по сетке вдоль 1 или 2 осей) массив операций."};

py::object linear_pattern(py::handle session, py::handle count1, py::handle step1, py::handle axis1, py::handle count2,
                          py::handle step2, py::handle axis2, py::handle operation_names, py::handle pattern_name) {
  py::int_ n1 = as_int(count1), n2 = as_int(count2);
  py::int_ one(1);
  if (py_compare(n1, one, Py_LT) || (py_compare(n1, one, Py_EQ) && py_compare(n2, one, Py_LE))) {
    throw py::value_error("Укажите хотя бы 2 экземпляра вдоль первой или второй оси массива.");
  }
  const bool second = py_compare(n2, one, Py_GT);
  const py::object instances = second ? py::object(n1 * n2) : py::object(n1);
  if (py_compare(instances, py::int_(kMaxPatternInstances), Py_GT)) {
    throw py::value_error("Число экземпляров линейного массива count1 × count2 должно быть <= " +
                          std::to_string(kMaxPatternInstances) + " (получено " +
                          (second ? py_str(n1) + " × " + py_str(n2) + " = " : std::string()) + py_str(instances) + ").");
  }
  py::object part = part_of(session);
  session.attr("clear_errors")();
  auto [first_axis, first_label] = unpack_pair(resolve_axis_entity(session, part, axis1, py::none()));
  py::list features = find_operations_by_names(session, part, operation_names_of(operation_names));

  py::object entity = part.attr("NewEntity")(c3d(session, "o3d_meshCopy"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("SetAxis1")(first_axis);
  const double s1 = py_float(step1);
  definition.attr("SetCopyParamAlongAxis")(true, 0.0, n1, std::fabs(s1), false);
  // A negative first step runs the first direction backwards, where the definition can say so.
  if (s1 < 0 && has_attr(definition, "inverce1")) definition.attr("inverce1") = true;
  double s2 = 0.0;
  if (second) {
    auto [second_axis, second_label] = unpack_pair(resolve_axis_entity(session, part, axis2, py::none()));
    (void)second_label;
    definition.attr("SetAxis2")(second_axis);
    s2 = py_float(step2);
    definition.attr("SetCopyParamAlongAxis")(false, 90.0, n2, std::fabs(s2), false);
    // The second direction follows the sign of its step as the first does.
    if (s2 < 0 && has_attr(definition, "inverce2")) definition.attr("inverce2") = true;
  }
  py::list copied = add_features(definition.attr("OperationArray")(), features);

  py::object name = feature_name_or(pattern_name, "LinearPattern_" + py_str(count1) + "x" + py_str(count2));
  entity.attr("name") = name;
  create_or_raise(session, part, entity, "Не удалось создать линейный массив '", name);

  pytool::ToolResult r("ok");
  r.set("pattern_name", name);
  r.set("axis1", first_label);
  r.set("count1", n1);
  r.set("step1", py::float_(s1));
  r.set("count2", n2);
  r.set("step2", second ? py::object(py::float_(s2)) : py::object(py::none()));
  r.set("copied_operations", copied);
  return r.dict();
}

const ToolDecl kMirrorOperationsDecl{
    "mirror_operations",
    {{"session", "KompasSession"},
     {"plane", "str", "YOZ"},
     {"mirror_all", "bool", true},
     {"operation_names", "Optional[list[str]]", nullptr},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Зеркально отражает всё тело (mirror_all=True) или выбранные операции относительно плоскости."};

py::object mirror_operations(py::handle session, py::handle plane, py::handle mirror_all, py::handle operation_names,
                             py::handle operation_name) {
  py::object part = part_of(session);
  session.attr("clear_errors")();
  auto [plane_entity, plane_label] =
      unpack_pair(resolve_base_plane_entity(session, part, plane, py::none(), py::none()));
  const bool whole_body = py_truth(mirror_all) && !py_truth(operation_names);

  py::object entity;
  py::list mirrored;
  if (whole_body) {
    entity = part.attr("NewEntity")(c3d(session, "o3d_mirrorAllOperation"));
    entity.attr("GetDefinition")().attr("SetPlane")(plane_entity);
    mirrored.append(py::str("<all_body>"));
  } else {
    py::list features = find_operations_by_names(session, part, operation_names_of(operation_names));
    entity = part.attr("NewEntity")(c3d(session, "o3d_mirrorOperation"));
    py::object definition = entity.attr("GetDefinition")();
    definition.attr("SetPlane")(plane_entity);
    mirrored = add_features(definition.attr("GetOperationArray")(), features);
  }

  py::object name = feature_name_or(operation_name, "Mirror_" + py_str(plane));
  entity.attr("name") = name;
  create_or_raise(session, part, entity, "Не удалось выполнить зеркальное отражение '", name);

  pytool::ToolResult r("ok");
  r.set("operation_name", name);
  r.set("plane", plane_label);
  r.set("mirrored", mirrored);
  r.set("bounding_box", get_bounding_box(session, part));
  return r.dict();
}

}  // namespace orvela::partwright
