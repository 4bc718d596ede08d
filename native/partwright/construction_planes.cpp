// SPDX-License-Identifier: MIT
// Construction planes: create_offset_plane and create_angled_plane. An offset plane without an explicit
// name gets a default name from its base, side and distance, and an existing offset plane of that name
// is returned instead of building a second one, so builders that ask again for the same base, side and
// distance come back to one plane. Angled planes are always built anew.
#include <cmath>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "partwright/host_access.h"
#include "partwright/reference_words.h"
#include "partwright/tools.h"

namespace orvela::partwright {

namespace {

using pytool::py_truth;

// The offset plane of `part5` named exactly `name` (after stripping its blanks), if there is one.
bool has_offset_plane_named(py::handle session, py::handle part5, const std::string& name) {
  py::object planes = part5.attr("EntityCollection")(c3d(session, "o3d_planeOffset"));
  if (planes.is_none()) return false;
  const py::ssize_t count = py::int_(planes.attr("GetCount")()).cast<py::ssize_t>();
  for (py::ssize_t i = 0; i < count; ++i) {
    py::object entity = planes.attr("GetByIndex")(i);
    if (entity.is_none()) continue;
    if (py_strip(text_attr(entity, "name")) == name) return true;
  }
  return false;
}

}  // namespace

const ToolDecl kCreateOffsetPlaneDecl{
    "create_offset_plane",
    {{"session", "KompasSession"},
     {"offset", "float"},
     {"base_plane", "str", "XOY"},
     {"direction", "bool", true},
     {"name", "Optional[str]", nullptr},
     {"face_id", "Optional[int]", nullptr},
     {"face_selector", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Создаёт (или переиспользует существующую) смещённую конструктивную плоскость параллельно базовой "
    "плоскости или плоской грани."};

py::object create_offset_plane(py::handle session, py::handle offset, py::handle base_plane, py::handle direction,
                               py::handle name, py::handle face_id, py::handle face_selector) {
  // NaN, an infinity or a distance beyond the model space would become the plane's offset in the host;
  // refused before any host call.
  refuse_unusable_number(offset, "offset");
  py::tuple top = session.attr("get_top_part")();
  py::object part5 = top[2];
  session.attr("clear_errors")();
  py::tuple base = resolve_base_plane_entity(session, part5, base_plane, face_id, face_selector);
  py::object base_entity = base[0], base_label = base[1];

  const double distance = std::fabs(pytool::py_float(offset));
  // The argument itself is compared with zero, as the sign decides the side.
  const int non_negative = PyObject_RichCompareBool(offset.ptr(), py::int_(0).ptr(), Py_GE);
  if (non_negative < 0) throw py::error_already_set();
  const char side = offset_plane_side(non_negative == 1, py_truth(direction));
  const std::string default_name =
      offset_plane_default_name(utf8_argument(py::str(base_plane).attr("upper")(), "base_plane"), side, distance);
  const double signed_offset = side == 'p' ? distance : -distance;

  auto result = [&](py::object plane_name, bool reused) {
    pytool::ToolResult r("ok");
    r.set("plane_name", plane_name);
    r.set("base", base_label);
    r.set("signed_offset", signed_offset);
    r.set("reused", reused);
    return r.dict();
  };

  const bool named = py_truth(name);
  if (face_id.is_none() && face_selector.is_none() && !named &&
      has_offset_plane_named(session, part5, default_name)) {
    return result(py::str(default_name), true);
  }

  py::object entity = part5.attr("NewEntity")(c3d(session, "o3d_planeOffset"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("SetPlane")(base_entity);
  definition.attr("offset") = distance;
  definition.attr("direction") = side == 'p';
  py::object plane_name = named ? py::reinterpret_borrow<py::object>(name) : py::object(py::str(default_name));
  entity.attr("name") = plane_name;
  if (!py_truth(entity.attr("Create")())) {
    throw std::runtime_error("Не удалось создать смещённую плоскость '" + message_value(plane_name) + "'. " +
                             last_error_text(session));
  }
  return result(plane_name, false);
}

const ToolDecl kCreateAngledPlaneDecl{
    "create_angled_plane",
    {{"session", "KompasSession"},
     {"angle_deg", "float"},
     {"base_plane", "str", "XOY"},
     {"axis", "str", "OX"},
     {"name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Создаёт наклонную плоскость под углом к базовой плоскости вокруг выбранной оси."};

py::object create_angled_plane(py::handle session, py::handle angle_deg, py::handle base_plane, py::handle axis,
                               py::handle name) {
  refuse_unusable_angle(angle_deg, "angle_deg");
  py::tuple top = session.attr("get_top_part")();
  py::object part5 = top[2];
  session.attr("clear_errors")();
  py::tuple base = resolve_base_plane_entity(session, part5, base_plane, py::none(), py::none());
  py::tuple axis_ref = resolve_axis_entity(session, part5, axis, py::none());

  py::object entity = part5.attr("NewEntity")(c3d(session, "o3d_planeAngle"));
  py::object definition = entity.attr("GetDefinition")();
  definition.attr("SetPlane")(base[0]);
  definition.attr("SetAxis")(axis_ref[0]);
  const double angle = pytool::py_float(angle_deg);
  definition.attr("angle") = angle;

  py::object plane_name = feature_name_or(name, [&] {
    return angled_plane_default_name(utf8_argument(py::str(base_plane), "base_plane"), pytool::py_real(angle_deg));
  });
  entity.attr("name") = plane_name;
  if (!py_truth(entity.attr("Create")())) {
    throw std::runtime_error("Не удалось создать наклонную плоскость '" + message_value(plane_name) + "'. " +
                             last_error_text(session));
  }
  pytool::ToolResult r("ok");
  r.set("plane_name", plane_name);
  r.set("base", py::object(base[1]));
  r.set("axis", py::object(axis_ref[1]));
  r.set("angle_deg", angle);
  return r.dict();
}

}  // namespace orvela::partwright
