// SPDX-License-Identifier: MIT
// _resolve_axis_entity: the host axis an angled plane or a pattern turns around: a base axis by word,
// an axis of the model by its name, or the axis of a cylindrical or conical face chosen through
// `topology`. Where the host gives no base axis of its own, and for a face axis, a new hidden axis is
// built in the part; built axes are never reused here (a later call finds one by its name).
#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/reference_words.h"
#include "partwright/tools.h"

namespace orvela::partwright {

const ToolDecl kResolveAxisEntityDecl{"_resolve_axis_entity",
                                      {{"session", "KompasSession"},
                                       {"part5", "Any"},
                                       {"axis", "str", "OZ"},
                                       {"cylinder_face_id", "Optional[int]", nullptr}},
                                      "tuple[Any, str]",
                                      "Возвращает ось для кругового массива или наклонной плоскости:\n"
                                      "- базовые оси OX/X, OY/Y, OZ/Z;\n"
                                      "- ось модели по имени;\n"
                                      "- ось цилиндрической или конической грани по cylinder_face_id.\n"
                                      "Возвращает пару (entity, label)."};

py::tuple resolve_axis_entity(py::handle session, py::handle part5, py::handle axis, py::handle cylinder_face_id) {
  if (!cylinder_face_id.is_none()) {
    py::list ids;
    ids.append(cylinder_face_id);
    py::object selection = topology_module().attr("select_faces")(session, part5, py::arg("face_ids") = ids);
    auto [face, info] = unpack_pair(selection[py::int_(0)]);
    py::object entity = part5.attr("NewEntity")(c3d(session, "o3d_axisConeFace"));
    entity.attr("GetDefinition")().attr("SetFace")(face);
    const std::string given_id = pytool::py_str(cylinder_face_id);
    entity.attr("name") = "Axis_Face_" + given_id;
    entity.attr("hidden") = true;
    if (!pytool::py_truth(entity.attr("Create")())) {
      throw std::runtime_error("Не удалось построить ось по цилиндрической грани #" + given_id + ".");
    }
    return py::make_tuple(entity, "axis_of_face#" + pytool::py_str(info[py::str("face_id")]));
  }

  const std::string trimmed = stripped_text_or(axis, "OZ");
  const std::string key = py_upper(trimmed);

  if (auto word = axis_word(key)) {
    const std::string label = "Ось " + key;
    py::object constant = attr_or(session.attr("c3d"), word->default_axis, py::none());
    if (!constant.is_none()) {
      py::object entity = part5.attr("GetDefaultEntity")(constant);
      if (!entity.is_none()) return py::make_tuple(entity, label);
    }
    py::object entity = part5.attr("NewEntity")(c3d(session, "o3d_axis2Planes"));
    py::object definition = entity.attr("GetDefinition")();
    definition.attr("SetPlane")(1, part5.attr("GetDefaultEntity")(c3d(session, word->first_plane)));
    definition.attr("SetPlane")(2, part5.attr("GetDefaultEntity")(c3d(session, word->second_plane)));
    entity.attr("name") = "Axis_" + key;
    entity.attr("hidden") = true;
    if (!pytool::py_truth(entity.attr("Create")())) {
      throw std::runtime_error("Не удалось создать конструктивную ось " + key + ".");
    }
    return py::make_tuple(entity, label);
  }

  const std::string wanted = py_lower(trimmed);
  for (const char* const* kind = kNamedAxisKinds; *kind; ++kind) {
    py::object axes = part5.attr("EntityCollection")(c3d(session, *kind));
    if (axes.is_none()) continue;
    const py::ssize_t count = py::int_(axes.attr("GetCount")()).cast<py::ssize_t>();
    for (py::ssize_t i = 0; i < count; ++i) {
      py::object entity = axes.attr("GetByIndex")(i);
      if (entity.is_none()) continue;
      const std::string name = text_attr(entity, "name");
      if (py_lower(py_strip(name)) == wanted) return py::make_tuple(entity, "axis:" + name);
    }
  }

  throw py::value_error("Ось '" + message_value(axis) +
                        "' не найдена. Используйте OX, OY, OZ или укажите cylinder_face_id.");
}

}  // namespace orvela::partwright
