// SPDX-License-Identifier: MIT
// _resolve_base_plane_entity: the host object a sketch, a construction plane, a mirror or a mate is
// placed on, from the way a tool names it: a base plane by word, a construction plane by its name, the
// top or bottom planar face by keyword, or a planar face chosen through `topology`. Nothing is cached:
// planes built or renamed since the last call are found.
#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/reference_words.h"
#include "partwright/tools.h"

namespace orvela::partwright {

namespace {

// The first (face, info) pair of a select_faces answer; an empty answer fails as indexing it fails.
std::pair<py::object, py::object> first_face(py::handle selection) {
  return unpack_pair(py::reinterpret_borrow<py::object>(selection)[py::int_(0)]);
}

}  // namespace

const ToolDecl kResolveBasePlaneEntityDecl{
    "_resolve_base_plane_entity",
    {{"session", "KompasSession"},
     {"part5", "Any"},
     {"plane", "str", "XOY"},
     {"face_id", "Optional[int]", nullptr},
     {"face_selector", "Optional[str]", nullptr}},
    "tuple[Any, str]",
    "Находит базовую плоскость (XOY, XOZ, YOZ), созданную смещённую/наклонную плоскость по имени,\n"
    "плоскую грань по face_id / face_selector или по словам FACE_TOP / FACE_BOTTOM.\n"
    "Возвращает пару (entity, label)."};

py::tuple resolve_base_plane_entity(py::handle session, py::handle part5, py::handle plane, py::handle face_id,
                                    py::handle face_selector) {
  if (!face_id.is_none() || !face_selector.is_none()) {
    py::object face_ids = py::none();
    if (!face_id.is_none()) {
      py::list ids;
      ids.append(face_id);
      face_ids = ids;
    }
    auto [face, info] = first_face(topology_module().attr("select_faces")(
        session, part5, py::arg("face_ids") = face_ids, py::arg("selector") = face_selector,
        py::arg("surface_type") = "planar"));
    std::string label = "face#" + pytool::py_str(info[py::str("face_id")]) + "(" +
                        py::str(",").attr("join")(info[py::str("tags")]).cast<std::string>() + ")";
    return py::make_tuple(face, label);
  }

  const std::string trimmed = stripped_text_or(plane, "XOY", "base_plane");
  const std::string key = py_upper(trimmed);

  if (auto word = base_plane_word(key)) {
    py::object entity = part5.attr("GetDefaultEntity")(c3d(session, word->constant));
    if (entity.is_none()) {
      throw std::runtime_error(std::string("Не удалось получить базовую плоскость ") + word->label + ".");
    }
    return py::make_tuple(entity, word->label);
  }

  const std::string wanted = py_lower(trimmed);
  for (const char* const* kind = kNamedPlaneKinds; *kind; ++kind) {
    py::object planes = part5.attr("EntityCollection")(c3d(session, *kind));
    if (planes.is_none()) continue;
    const py::ssize_t count = py::int_(planes.attr("GetCount")()).cast<py::ssize_t>();
    for (py::ssize_t i = 0; i < count; ++i) {
      py::object entity = planes.attr("GetByIndex")(i);
      if (entity.is_none()) continue;
      const std::string name = text_attr(entity, "name");
      if (py_lower(py_strip(name)) == wanted) return py::make_tuple(entity, "plane:" + name);
    }
  }

  if (auto selector = face_keyword_selector(key)) {
    auto [face, info] =
        first_face(topology_module().attr("select_faces")(session, part5, py::arg("selector") = *selector,
                                                          py::arg("surface_type") = "planar"));
    return py::make_tuple(face, "face#" + pytool::py_str(info[py::str("face_id")]) + "(" + *selector + ")");
  }

  throw py::value_error("Плоскость '" + message_value(plane) +
                        "' не найдена. Используйте XOY (XY), XOZ (XZ), YOZ (YZ), имя ранее созданной конструктивной "
                        "плоскости или параметры face_id / face_selector.");
}

}  // namespace orvela::partwright
