// SPDX-License-Identifier: MIT
// edit_feature_params: a feature of the active part changed in place, without deleting and rebuilding
// it: the depth of an extrusion or cut, the angle of a revolution, the radius of a fillet, the legs (or
// leg and angle) of a chamfer, the wall of a shell, the pitch of a thread, the offset of an offset
// plane, its suppression and its name. The feature is then updated and the document rebuilt.
//
// What an edit keeps. A depth changes only the depth of the side or sides the extrusion sweeps; each
// side's end type, draft and draft direction are read from the definition and written back as they
// were, so a through-all side stays through all and a drafted wall keeps its draft. A two-sided
// extrusion keeps a second depth of its own: its second side follows only when both sides were equal
// (a symmetric cut writes both). A revolution's angle is split as the revolution tool splits it when it
// builds: one side for the normal and the reverse direction, half on each side otherwise.
//
// A number the feature's kind takes is refused when it is not finite, before anything is changed (NaN
// would pass the > 0 checks and be written as the feature's size); numbers the kind does not take are
// ignored, whatever they hold, and named in the result's warning, so that an edit that changed nothing
// is never a silent "ok". A host that answers false to Update() is reported ("updated") with a
// warning, not as a failure. The result counts the part's bodies after the rebuild and warns when the
// edit has split it. Changes already made stay made when a later host call fails.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/pytool.h"
#include "partwright/editing/editing_host.h"
#include "partwright/argument_checks.h"
#include "partwright/host_access.h"
#include "partwright/inspect/inspect_host.h"
#include "partwright/module_state.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

using pytool::py_compare;
using pytool::py_float;
using pytool::py_str;
using pytool::py_truth;

// The kinds searched, in this order.
enum class EditKind { Extrusion, Revolution, Fillet, Chamfer, Shell, Thread, OffsetPlane, Other };
struct KindName {
  const char* constant;
  EditKind kind;
};
constexpr KindName kSearchedKinds[] = {
    {"o3d_baseExtrusion", EditKind::Extrusion}, {"o3d_bossExtrusion", EditKind::Extrusion},
    {"o3d_cutExtrusion", EditKind::Extrusion},  {"o3d_baseRotated", EditKind::Revolution},
    {"o3d_bossRotated", EditKind::Revolution},  {"o3d_cutRotated", EditKind::Revolution},
    {"o3d_fillet", EditKind::Fillet},           {"o3d_chamfer", EditKind::Chamfer},
    {"o3d_shellOperation", EditKind::Shell},    {"o3d_thread", EditKind::Thread},
    {"o3d_planeOffset", EditKind::OffsetPlane}, {"o3d_planeAngle", EditKind::Other},
    {"o3d_circularCopy", EditKind::Other},      {"o3d_meshCopy", EditKind::Other},
    {"o3d_mirrorOperation", EditKind::Other},   {"o3d_mirrorAllOperation", EditKind::Other},
};

// What a name that matched nothing is told, after the names it could have used.
constexpr const char* kEditedKinds =
    " (изменяются выдавливания и вырезы, вращения, скругления, фаски, оболочки, резьбы, вспомогательные "
    "плоскости, массивы и зеркальные копии; эскиз меняет edit_sketch)";

// Whether the caller passed the argument (None stands for "not passed").
bool given(py::handle v) { return !v.is_none(); }

// A size handed to the host: float(value), refused when it is not finite or lies beyond the model space.
// Only the parameters the feature takes are read, so the others stay ignored whatever they hold.
double finite(py::handle value, const char* name) {
  refuse_unusable_number(value, name);
  return py_float(value);
}

// An angle handed to the host, refused when it is not finite or lies beyond ±kAngleLimitDeg.
double finite_angle(py::handle value, const char* name) {
  refuse_unusable_angle(value, name);
  return py_float(value);
}

bool same(py::handle a, py::handle b) { return py_compare(a, b, Py_EQ); }

struct Match {
  py::object entity;
  EditKind kind = EditKind::Other;
};

std::optional<Match> find_feature(py::handle part5, const std::vector<py::object>& kinds, const NameKeys& keys) {
  for (size_t k = 0; k < kinds.size(); ++k) {
    py::object collection = part5.attr("EntityCollection")(kinds[k]);
    if (collection.is_none()) continue;
    const int64_t count = py::int_(collection.attr("GetCount")()).cast<int64_t>();
    for (int64_t i = 0; i < count; ++i) {
      py::object entity = collection.attr("GetByIndex")(i);
      if (entity.is_none()) continue;
      if (keys.matches(stripped_name(entity, "name"))) return Match{entity, kSearchedKinds[k].kind};
    }
  }
  return std::nullopt;
}

// The names of the model tree that the search would find, in tree order as the module's tree listing
// gives them, for the message of a name that matched nothing: a name offered there is one the tool
// edits (a sketch or the origin, which it does not search, is left out).
py::list editable_tree_names(py::handle session, py::handle part5, const std::vector<py::object>& kinds) {
  std::vector<std::string> searched;
  for (const py::object& kind : kinds) {
    py::object collection = part5.attr("EntityCollection")(kind);
    if (collection.is_none()) continue;
    const int64_t count = py::int_(collection.attr("GetCount")()).cast<int64_t>();
    for (int64_t i = 0; i < count; ++i) {
      py::object entity = collection.attr("GetByIndex")(i);
      if (!entity.is_none()) searched.push_back(stripped_name(entity, "name"));
    }
  }
  py::object tree = inspect_model_tree(session, py::bool_(false));
  py::list names;
  for (py::handle entry : tree["features"]) {
    py::object name = entry["name"];
    const std::string plain = PyUnicode_Check(name.ptr()) ? py_strip(name.cast<std::string>()) : std::string();
    const NameKeys keys(plain);
    for (const std::string& candidate : searched) {
      if (!plain.empty() && keys.matches(candidate)) {
        names.append(name);
        break;
      }
    }
  }
  return names;
}

// The parameters given (not None) that this edit did not take, in the order of the signature.
std::string ignored_parameters(const std::vector<std::pair<const char*, py::handle>>& given_params,
                               const std::vector<std::string>& taken) {
  std::string out;
  for (const auto& [name, value] : given_params) {
    if (value.is_none()) continue;
    bool used = false;
    for (const std::string& t : taken) used = used || t == name;
    if (used) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// The direction type of a definition: its directionType, dtNormal when it has none.
py::object direction_of(py::handle session, py::handle definition) {
  if (!has_attr(definition, "directionType")) return py::int_(c3d(session, "dtNormal"));
  return py::int_(definition.attr("directionType"));
}

// One side of an extrusion as the definition holds it.
struct SideParams {
  py::object end_type;
  double depth = 0.0;
  py::object draft;
  py::object outward;
};

SideParams read_side(py::handle definition, bool first, const std::string& feature) {
  py::object answer = definition.attr("GetSideParam")(first);
  if ((PyTuple_Check(answer.ptr()) || PyList_Check(answer.ptr())) && py::len(answer) >= 5 &&
      py_truth(py::sequence(answer)[0])) {
    py::sequence s(answer);
    return {s[1], py_float(s[2]), s[3], s[4]};
  }
  pytool::raise_python(PyExc_RuntimeError, "Не удалось прочитать параметры стороны " + std::string(first ? "1" : "2") +
                                       " операции '" + feature + "'; глубина не изменена.");
}

void set_extrusion_depth(py::handle session, py::handle definition, double depth, const std::string& feature) {
  py::object dt = direction_of(session, definition);
  const bool reverse = same(dt, c3d(session, "dtReverse"));
  const bool two_sided = same(dt, c3d(session, "dtBoth")) || same(dt, c3d(session, "dtMiddlePlane"));
  // Both sides are read before either is written, so a failed read changes nothing.
  const SideParams side1 = read_side(definition, true, feature);
  const SideParams side2 = read_side(definition, false, feature);
  py::object set_side = definition.attr("SetSideParam");
  auto write = [&](bool first, const SideParams& s) { set_side(first, s.end_type, depth, s.draft, s.outward); };
  if (reverse) {
    write(false, side2);
    return;
  }
  write(true, side1);
  if (two_sided && side2.depth == side1.depth) write(false, side2);
}

void set_revolution_angle(py::handle session, py::handle definition, double angle) {
  py::object dt = direction_of(session, definition);
  py::object set_side = definition.attr("SetSideParam");
  if (same(dt, c3d(session, "dtNormal"))) {
    set_side(true, angle);
  } else if (same(dt, c3d(session, "dtReverse"))) {
    set_side(false, angle);
  } else {
    set_side(true, angle * 0.5);
    set_side(false, angle * 0.5);
  }
}

// Moves the layout record of `old_name` to `new_name`, at the end of its document's order.
void rename_layout_record(py::handle doc7, const std::string& old_name, py::handle new_name) {
  py::dict registry = feature_layout_registry();
  PyObject* found = PyDict_GetItemWithError(registry.ptr(), doc_key(doc7).ptr());
  if (!found) {
    if (PyErr_Occurred()) throw py::error_already_set();
    return;
  }
  py::object entries = py::reinterpret_borrow<py::object>(found);
  py::str old_key(old_name);
  const int held = PyMapping_HasKeyWithError(entries.ptr(), old_key.ptr());
  if (held < 0) throw py::error_already_set();
  if (!held) return;
  py::object record = entries[old_key];
  if (PyObject_DelItem(entries.ptr(), old_key.ptr()) != 0) throw py::error_already_set();
  record["name"] = new_name;
  const int taken = PyMapping_HasKeyWithError(entries.ptr(), new_name.ptr());
  if (taken < 0) throw py::error_already_set();
  if (taken && PyObject_DelItem(entries.ptr(), new_name.ptr()) != 0) throw py::error_already_set();
  if (PyObject_SetItem(entries.ptr(), new_name.ptr(), record.ptr()) != 0) throw py::error_already_set();
}

// The new name to set: new_name trimmed, or nullopt when none is asked for. A name of blanks only would
// leave the feature unnamed, which no later call could find, so it is refused.
std::optional<std::string> wanted_name(py::handle new_name) {
  if (!py_truth(new_name)) return std::nullopt;
  if (!PyUnicode_Check(new_name.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(new_name) + "' object has no attribute 'strip'");
  }
  std::string name = py_strip(utf8_argument(new_name, "new_name"));
  if (name.empty()) pytool::raise_python(PyExc_ValueError, "Новое имя new_name не может состоять из одних пробелов.");
  return name;
}

}  // namespace

const ToolDecl kEditFeatureParamsDecl{
    "edit_feature_params",
    {{"session", "KompasSession"},
     {"feature_name", "str"},
     {"depth", "Optional[float]", nullptr},
     {"radius", "Optional[float]", nullptr},
     {"distance1", "Optional[float]", nullptr},
     {"distance2", "Optional[float]", nullptr},
     {"angle_deg", "Optional[float]", nullptr},
     {"thickness", "Optional[float]", nullptr},
     {"pitch", "Optional[float]", nullptr},
     {"excluded", "Optional[bool]", nullptr},
     {"new_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "\n"
    "    Редактирует параметры уже существующей 3D-операции в открытом файле без её удаления:\n"
    "    - выдавливание / вырез: `depth`\n"
    "    - скругление (например Fillet_R5): `radius`\n"
    "    - фаска: `distance1`, `distance2`, `angle_deg`\n"
    "    - вращение: `angle_deg`\n"
    "    - оболочка: `thickness`\n"
    "    - резьба: `pitch`\n"
    "    - подавление/включение операции в дереве: `excluded=True/False`, переименование: `new_name`."};

py::object edit_feature_params(py::handle session, py::handle feature_name, py::handle depth, py::handle radius,
                               py::handle distance1, py::handle distance2, py::handle angle_deg,
                               py::handle thickness, py::handle pitch, py::handle excluded, py::handle new_name) {
  const std::string asked = required_feature_name(feature_name);
  const std::optional<std::string> rename = wanted_name(new_name);

  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part = top[2];
  const NameKeys keys(asked);
  std::vector<py::object> kinds;
  for (const KindName& k : kSearchedKinds) kinds.push_back(c3d(session, k.constant));

  const std::optional<Match> match = find_feature(part, kinds, keys);
  if (!match) {
    const std::string names = py::repr(editable_tree_names(session, part, kinds)).cast<std::string>();
    pytool::raise_python(PyExc_ValueError,
                 "Операция '" + message_value(asked) + "' не найдена. Операции открытой модели: " + names + kEditedKinds + ".");
  }
  py::object entity = match->entity;
  py::object definition = entity.attr("GetDefinition")();
  py::dict applied;
  std::vector<std::string> taken;  // the size parameters this kind took (a chamfer's angle beats distance2)
  const py::int_ zero(0);

  switch (match->kind) {
    case EditKind::Extrusion:
      if (given(depth)) {
        if (py_compare(depth, zero, Py_LE)) pytool::raise_python(PyExc_ValueError, "Глубина depth должна быть > 0.");
        const double d = finite(depth, "depth");
        set_extrusion_depth(session, definition, d, text_attr(entity, "name"));
        applied["depth"] = py::float_(d);
        taken.push_back("depth");
      }
      break;
    case EditKind::Revolution:
      if (given(angle_deg)) {
        const double angle = finite_angle(angle_deg, "angle_deg");
        set_revolution_angle(session, definition, angle);
        applied["angle_deg"] = py::float_(angle);
        taken.push_back("angle_deg");
      }
      break;
    case EditKind::Fillet:
      if (given(radius)) {
        if (py_compare(radius, zero, Py_LE)) {
          pytool::raise_python(PyExc_ValueError, "Радиус скругления radius должен быть > 0.");
        }
        const double r = finite(radius, "radius");
        definition.attr("radius") = py::float_(r);
        applied["radius"] = py::float_(r);
        taken.push_back("radius");
      }
      break;
    case EditKind::Chamfer:
      if (given(distance1)) {
        const double d1 = finite(distance1, "distance1");
        if (given(angle_deg)) {
          const double angle = finite_angle(angle_deg, "angle_deg");
          definition.attr("SetChamferParam")(false, d1, angle);
          applied["distance1"] = py::float_(d1);
          applied["angle_deg"] = py::float_(angle);
          taken.insert(taken.end(), {"distance1", "angle_deg"});
        } else {
          const double d2 =
              given(distance2) && above_zero(distance2) ? finite(distance2, "distance2") : d1;
          definition.attr("SetChamferParam")(true, d1, d2);
          applied["distance1"] = py::float_(d1);
          applied["distance2"] = py::float_(d2);
          // A second leg of zero or less asks for equal legs: it is taken, as distance1.
          taken.insert(taken.end(), {"distance1", "distance2"});
        }
      }
      break;
    case EditKind::Shell:
      if (given(thickness)) {
        const double t = finite(thickness, "thickness");
        definition.attr("thickness") = py::float_(t);
        applied["thickness"] = py::float_(t);
        taken.push_back("thickness");
      }
      break;
    case EditKind::Thread:
      if (given(pitch)) {
        const double p = finite(pitch, "pitch");
        definition.attr("p") = py::float_(p);
        applied["pitch"] = py::float_(p);
        taken.push_back("pitch");
      }
      break;
    case EditKind::OffsetPlane:
      if (given(depth)) {
        // The plane's side is its own setting; the offset is a distance, reported as set.
        const double offset = std::fabs(finite(depth, "depth"));
        definition.attr("offset") = py::float_(offset);
        applied["offset"] = py::float_(offset);
        taken.push_back("depth");
      }
      break;
    case EditKind::Other:
      break;
  }

  if (given(excluded)) {
    const bool off = py_truth(excluded);
    entity.attr("excluded") = off;
    applied["excluded"] = off;
  }
  if (rename) {
    py::object old = attr_or(entity, "name", py::none());
    const std::string old_name = old.is_none() ? asked : py_str(old);
    entity.attr("name") = py::str(*rename);
    py::object now = entity.attr("name");
    applied["new_name"] = now;
    rename_layout_record(doc7, old_name, now);
  }

  const bool confirmed = py_truth(entity.attr("Update")());
  rebuild_part(doc7, part);

  py::object reported = attr_or(entity, "name", py::none());
  pytool::ToolResult r(confirmed ? "ok" : "updated");
  r.set("feature_name", reported.is_none() || !py_truth(reported) ? py::object(py::str(asked)) : reported);
  r.set("applied_changes", applied);
  r.set("bounding_box_mm", get_bounding_box(session, part));
  py::dict result = r.dict();
  add_bodies_report(result, session, doc7);
  py::dict warnings;  // the warnings in the order they are told: ignored, unconfirmed, split
  const std::string ignored =
      ignored_parameters({{"depth", depth}, {"radius", radius}, {"distance1", distance1}, {"distance2", distance2},
                          {"angle_deg", angle_deg}, {"thickness", thickness}, {"pitch", pitch}},
                         taken);
  if (!ignored.empty()) {
    add_warning(warnings, "Параметры, которые не применяются к операции '" + text_attr(entity, "name") +
                              "', проигнорированы: " + ignored + "." +
                              (py::len(applied) == 0 ? " Операция не изменена." : ""));
  }
  if (!confirmed) {
    add_warning(warnings, "КОМПАС-3D не подтвердил изменение операции '" + text_attr(entity, "name") +
                              "' (Update вернул False): проверьте её состояние в дереве построения — "
                              "параметры могли не примениться.");
  }
  if (result.contains("warning")) add_warning(warnings, py::str(result["warning"]).cast<std::string>());
  if (warnings.contains("warning")) result["warning"] = warnings["warning"];
  return result;
}

}  // namespace orvela::partwright
