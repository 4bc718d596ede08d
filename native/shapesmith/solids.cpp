// SPDX-License-Identifier: MIT
// The host's solid features of this module: face drafts, sweeps along a path and lofts through
// sections. Each fills one host definition and creates it; a refusal is a RuntimeError with the host's
// last error. Sweeps and lofts measure the part before and after, record the part's box under the
// feature's name, and say so when a cut removed nothing or a boss stands apart from the body.
#include <pybind11/pybind11.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "tooling/py_attrs.h"
#include "tooling/pytool.h"
#include "shapesmith/tool_support.h"
#include "shapesmith/tools.h"

namespace orvela::shapesmith {

namespace {

// The host name of an entity, or `fallback` when it has none.
py::object host_name_or(py::handle entity, py::handle fallback) {
  // A missing name and a name of None both lead to `fallback`, because None is also the default
  // handed to attr_or. An empty string is not None, so it is returned as it stands.
  py::object n = pytool::attr_or(entity, "name", py::none());
  return n.is_none() ? py::reinterpret_borrow<py::object>(fallback) : n;
}

// None, zero and negative thicknesses all mean a full solid, so callers reach SetThinParam only
// with a thickness above zero. The test is Python's own `>`, so an int and a float behave alike.
bool thin_wall(py::handle t) { return !t.is_none() && py_compare(t, py::int_(0), Py_GT); }

// What finish_feature reads from the part once the feature is created and the model rebuilt. The
// figures from before the feature are not kept here; callers take them earlier and hand them to
// set_measures.
struct Measures {
  py::dict box;
  double volume = 0.0;
  long long bodies = 0;
};

// The closing keys of a sweep's or a loft's result, in order: the bodies, the volume change, the box and
// the warning when the feature missed the material or stands apart.
void set_measures(pytool::ToolResult& result, const Measures& m, const std::string& name, bool cut, double before,
                  long long bodies_before) {
  // The reported change is rounded to two places, while the warning receives the unrounded volumes
  // and applies its own thresholds. With 1000.0 before and 1250.126 after, the result says 250.13.
  // Without a warning text there is nothing to set under that key.
  result.set("bodies_count", m.bodies)
      .set("volume_delta_mm3", py_round(m.volume - before, 2))
      .set("bounding_box", m.box)
      .set_text_if_any("warning", feature_effect_warning(name, cut, before, m.volume, bodies_before, m.bodies));
}

// Rebuilds, measures the part and records its box under `name`.
Measures finish_feature(py::handle session, py::handle doc7, py::handle part, py::handle name, const char* kind,
                        py::handle cut) {
  // The rebuild has to come before the three readings below, so that the box, volume and body
  // count describe the part with the new feature in it.
  part.attr("RebuildModel")();
  Measures m;
  m.box = partwright_fn("get_bounding_box")(session, part);
  m.volume = py_float(partwright_fn("_get_solid_volume_mm3")(part));
  m.bodies = py::int_(partwright_fn("_get_bodies_count")(session, doc7)).cast<long long>();
  // An empty box has no extents worth recording, so `min` and `max` are read only when the `empty`
  // flag is absent or false. The bounds are passed axis by axis, not corner by corner: min [0, 0,
  // 0] and max [10, 20, 5] go out as 0, 10, 0, 20, 0, 5.
  if (!py_truth(m.box.attr("get")("empty"))) {
    py::list lo = m.box["min"], hi = m.box["max"];
    partwright_fn("_record_feature_bounds")(doc7, name, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], "kind"_a = kind,
                                            "cut"_a = cut);
  }
  return m;
}

}  // namespace

// The entries stand in the same order as the parameters of apply_draft, which has no C++ defaults
// of its own. The default selector here is `side`; the function substitutes `vertical` only when
// it is given None or an empty selector.
const ToolDecl kApplyDraftDecl{
    "apply_draft",
    {{"session", "KompasSession"},
     {"angle_deg", "float"},
     {"base_plane", "str", "XOY"},
     {"face_ids", "Optional[list[int]]", nullptr},
     {"face_selector", "Optional[str]", "side"},
     {"direction", "bool", true},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Применяет литейный/штамповочный уклон `angle_deg` градусов к выбранным граням относительно базовой "
    "плоскости."};

// Splits the signed angle into a magnitude for the host's `angle` and a sign that is folded into
// `direction`. The angle is checked before the session is touched, then the plane and faces are
// resolved, and only after that is the entity made. Unlike the sweep and the loft, it rebuilds the
// part but measures nothing and records no box.
py::object apply_draft(py::handle session, py::handle angle_deg, py::handle base_plane, py::handle face_ids,
                       py::handle face_selector, py::handle direction, py::handle operation_name) {
  // Python's abs() serves as the type check: a text or None fails here. The pending Python error
  // is cleared before the clearer TypeError is thrown, so two errors are never in flight together.
  py::object magnitude = py::reinterpret_steal<py::object>(PyNumber_Absolute(angle_deg.ptr()));
  if (!magnitude) {
    PyErr_Clear();
    throw py::type_error("angle_deg must be real number, not " + pytool::py_type_name(angle_deg));
  }
  const double a = py_float(magnitude);
  // The range applies to the magnitude, so -10 passes just as 10 does, while 0, 85 and -85 are
  // refused.
  if (a < 0.0001 || a >= 85) raise_value("Угол уклона angle_deg должен быть в диапазоне (0, 85) градусов.");
  py::tuple top = session.attr("get_top_part")();
  py::object part = top[2];
  session.attr("clear_errors")();
  py::tuple resolved = partwright_fn("_resolve_base_plane_entity")(session, part, "plane"_a = base_plane);
  // Explicit ids win over the selector, but only as a non-empty list. An empty list, or a tuple,
  // leaves the selector in charge, although `face_ids` itself is still passed on to select_faces.
  const bool by_ids = PyList_Check(face_ids.ptr()) && py_truth(face_ids);
  py::object selector = by_ids ? py::none()
                               : (py_truth(face_selector) ? py::reinterpret_borrow<py::object>(face_selector)
                                                          : py::object(py::str("vertical")));
  py::object faces = shapesmith_fn("select_faces")(session, part, "face_ids"_a = face_ids, "selector"_a = selector,
                                                   "surface_type"_a = "planar");
  py::object entity = part.attr("NewEntity")(session.attr("c3d").attr("o3d_incline"));
  py::object def = entity.attr("GetDefinition")();
  def.attr("SetPlane")(resolved[0]);
  def.attr("angle") = a;
  // A negative angle reverses the requested direction, since the host receives only the magnitude.
  // For angle_deg = -3 and direction = True the definition gets angle 3 and direction False; with
  // direction = False it gets 3 and True.
  const bool positive = py_compare(angle_deg, py::int_(0), Py_GT);
  def.attr("direction") = positive ? py_truth(direction) : !py_truth(direction);
  py::object arr = def.attr("FaceArray")();
  // Each selected item is a pair: the host face goes into the array here, and the `face_id` from
  // its description is reported after the feature succeeds.
  for (py::handle pair : faces) arr.attr("Add")(pair[py::int_(0)]);
  // The automatic name keeps the sign of the angle: 3.0 gives `Draft_3deg` and -2.5 gives
  // `Draft_-2.5deg`.
  py::object name = feature_name_or(operation_name, "Draft_" + g6(py_float(angle_deg)) + "deg");
  entity.attr("name") = name;
  create_or_raise(session, entity, "Не удалось выполнить уклон граней '" + py_str(name) + "'. ");
  part.attr("RebuildModel")();
  py::list drafted;
  for (py::handle pair : faces) drafted.append(pair[py::int_(1)][py::str("face_id")]);
  return pytool::ToolResult("ok")
      .set("operation_name", name)
      .set("angle_deg", py_float(angle_deg))
      .set("base_plane", py::object(resolved[1]))
      .set("drafted_faces", drafted)
      .dict();
}

const ToolDecl kSweepAlongPathDecl{
    "sweep_along_path",
    {{"session", "KompasSession"},
     {"sketch_name", "str"},
     {"path_name", "str"},
     {"cut", "bool", false},
     {"thin_wall_thickness", "Optional[float]", nullptr},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Кинематическая операция: протягивает замкнутый профиль эскиза `sketch_name` вдоль траектории `path_name`\n"
    "(спираль, 3D-сплайн, 3D-ломаная или эскиз) — новое тело, приклеивание или вырез (`cut=True`), "
    "опционально тонкостенно."};

// Takes the volume and body count first, creates the feature, then lets finish_feature measure
// again so that set_measures can compare the two states. The sketch and path must already exist
// under the given names; this function draws neither.
py::object sweep_along_path(py::handle session, py::handle sketch_name, py::handle path_name, py::handle cut,
                            py::handle thin_wall_thickness, py::handle operation_name) {
  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part = top[2];
  session.attr("clear_errors")();
  py::object c3d = session.attr("c3d");
  // The volume has to be read before Create(), since it is the baseline for both the reported
  // change and the warning of a cut that removed nothing.
  const double before = py_float(partwright_fn("_get_solid_volume_mm3")(part));
  py::object sketch = partwright_fn("_find_sketch_entity")(session, part, sketch_name);
  py::object path = shapesmith_fn("_find_path_entity")(session, part, path_name);
  const bool solid = py_truth(partwright_fn("_has_solid_body")(session, part));
  const bool is_cut = py_truth(cut);
  if (is_cut && !solid) {
    raise_value("Невозможно выполнить кинематический вырез (cut=True): в детали ещё нет твёрдого тела.");
  }
  // Zero stands for a part without a solid, and the body count is then not asked for. This also
  // keeps the first body quiet: feature_effect_warning speaks of a separate body only when at
  // least one existed before.
  const long long bodies_before =
      solid ? py::int_(partwright_fn("_get_bodies_count")(session, doc7)).cast<long long>() : 0;
  // The operation type follows from the part's state: a cut needs the solid checked above, an
  // addition to an existing solid is a boss, and the first solid is a base.
  py::object type = is_cut ? c3d.attr("o3d_cutEvolution")
                           : (solid ? c3d.attr("o3d_bossEvolution") : c3d.attr("o3d_baseEvolution"));
  py::object entity = part.attr("NewEntity")(type);
  py::object def = entity.attr("GetDefinition")();
  def.attr("SetSketch")(sketch);
  def.attr("PathPartArray")().attr("Add")(path);
  // The thickness is passed for both thickness arguments. This and the other settings of the
  // definition must be in place before create_or_raise calls Create().
  if (thin_wall(thin_wall_thickness)) {
    const double t = py_float(thin_wall_thickness);
    def.attr("SetThinParam")(true, c3d.attr("dtNormal"), t, t);
  }
  py::object name = feature_name_or(operation_name, (is_cut ? "CutSweep_" : "Sweep_") + py_str(sketch_name));
  entity.attr("name") = name;
  create_or_raise(session, entity, "Операция по траектории (Sweep) '" + py_str(name) + "' не выполнена. ",
                  "Проверьте, что плоскость эскиза пересекает траекторию и радиус гиба траектории > половины сечения.");
  // Runs only after the sweep has been created, so a refused sweep leaves the path's visibility
  // unchanged.
  try {
    path.attr("hidden") = true;
  } catch (py::error_already_set&) {
    // Hiding the path is cosmetic; the sweep stands either way.
  }
  const Measures m = finish_feature(session, doc7, part, name, "sweep", cut);
  pytool::ToolResult result("ok");
  result.set("operation_name", name)
      .set("sketch_used", host_name_or(sketch, sketch_name))
      .set("path_used", host_name_or(path, path_name))
      .set("cut", is_cut);
  set_measures(result, m, py_str(name), is_cut, before, bodies_before);
  return result.dict();
}

const ToolDecl kLoftSectionsDecl{
    "loft_sections",
    {{"session", "KompasSession"},
     {"sketch_names", "Optional[list[str]]", nullptr},
     {"sections", "Optional[list[dict[str, Any]]]", nullptr},
     {"cut", "bool", false},
     {"thin_wall_thickness", "Optional[float]", nullptr},
     {"closed_loft", "bool", false},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Операция по сечениям (Loft): тело через 2 и более замкнутых сечения — имена готовых эскизов "
    "`sketch_names`\n"
    "или мировые сечения `sections` ([{\"axis\": \"Z\", \"coord\": 0, \"shapes\": [...]}, ...]); новое тело, "
    "приклеивание или вырез (`cut=True`), опционально тонкостенно или замкнуто (`closed_loft`)."};

// Two inputs lead to one list of sketch entities: world sections are drawn as new sketches, or
// existing sketches are looked up by name. From there both take the same route through type
// choice, creation and measuring. When both arguments are filled, `sections` wins and
// `sketch_names` is not used.
py::object loft_sections(py::handle session, py::handle sketch_names, py::handle sections, py::handle cut,
                         py::handle thin_wall_thickness, py::handle closed_loft, py::handle operation_name) {
  for (auto [value, what] : {std::pair{sections, "sections"}, std::pair{sketch_names, "sketch_names"}}) {
    // A text is a Python sequence too, so without the separate check a single name would be walked
    // letter by letter and each letter taken for a sketch. Empty values and None pass here and are
    // dealt with by the branches below.
    if (py_truth(value) && (!PySequence_Check(value.ptr()) || PyUnicode_Check(value.ptr()))) {
      throw py::type_error(std::string("Параметр ") + what + " должен быть списком, получено " +
                           pytool::py_type_name(value) + ".");
    }
  }
  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part = top[2];
  session.attr("clear_errors")();
  py::object c3d = session.attr("c3d");
  const double before = py_float(partwright_fn("_get_solid_volume_mm3")(part));
  const bool is_cut = py_truth(cut);
  py::list entities, used;
  bool solid = false;
  const char* const no_solid = "Невозможно выполнить вырез по сечениям (cut=True): в детали ещё нет твёрдого тела.";
  if (py_truth(sections)) {
    if (py::len(sections) < 2) raise_value("Для операции по сечениям (Loft) нужно минимум 2 сечения.");
    // Every section is read and checked before the first sketch is drawn, and so is a cut in a part
    // without a solid: a refused loft leaves no planes or sketches behind for a retry to pile onto.
    struct Plan {
      std::string axis;
      double coord;
      py::object shapes;
    };
    std::vector<Plan> plans;
    size_t index = 0;
    for (py::handle section : sections) {
      py::object axis_v = section.attr("get")("axis", "Z");
      // Case and surrounding blanks do not matter: " z " becomes "Z", and a section without an
      // axis counts as "Z".
      const std::string axis = py_str(py::str(axis_v).attr("strip")().attr("upper")());
      py::object coord_v = section.attr("get")("coord");
      // `z` is the second choice for the position, and zero the last. {"z": 12, "shapes": [...]}
      // is therefore a section at 12 along Z, while `coord` wins when both keys are filled, even
      // if it is 0.
      if (coord_v.is_none()) coord_v = section.attr("get")("z");
      const double coord = coord_v.is_none() ? 0.0 : py_float(coord_v);
      py::object shapes = section.attr("get")("shapes");
      if (!py_truth(shapes)) raise_value("Сечение #" + std::to_string(index) + " не содержит фигур shapes.");
      if (axis != "X" && axis != "Y" && axis != "Z") {
        // An unknown axis is a KeyError carrying the normalised letter, not a ValueError like the
        // other refusals here. It comes after the shapes check, so a section with both faults is
        // reported for its missing shapes.
        PyErr_SetObject(PyExc_KeyError, py::str(axis).ptr());
        throw py::error_already_set();
      }
      const std::string where = "sections[" + std::to_string(index) + "]";
      // The labels name the exact place, such as sections[1]['coord'], so the caller can tell
      // which of several sections holds the unusable number.
      check_number(py::float_(coord), (where + "['coord']").c_str());
      check_numbers_inside(shapes, where + "['shapes']");
      plans.push_back({axis, coord, shapes});
      ++index;
    }
    solid = py_truth(partwright_fn("_has_solid_body")(session, part));
    if (is_cut && !solid) raise_value(no_solid);
    py::object offset_plane = partwright_fn("create_offset_plane");
    py::object transform = partwright_fn("_transform_shape_world_to_kompas_plane");
    py::object create_sketch = partwright_fn("create_sketch");
    py::object find_sketch = partwright_fn("_find_sketch_entity");
    for (const Plan& p : plans) {
      const char* base = p.axis == "Z" ? "XOY" : (p.axis == "Y" ? "XOZ" : "YOZ");
      py::object plane = py::str(base);
      // A position within a millionth of zero uses the base plane itself, so no offset plane is
      // created for it.
      if (std::fabs(p.coord) >= 0.000001) {
        // The offset is passed as a magnitude and its sign becomes the direction, with the sense
        // inverted for X. A section at Z = 10 asks for offset 10 with direction true; one at X =
        // 10 asks for offset 10 with direction false, and X = -10 for true.
        const bool dir = p.axis == "X" ? p.coord < 0 : p.coord > 0;
        py::object made = offset_plane(session, "offset"_a = std::fabs(p.coord), "base_plane"_a = base,
                                       "direction"_a = dir);
        plane = made[py::str("plane_name")];
      }
      py::list converted;
      // Shapes arrive in world coordinates and are converted for the section's plane before
      // create_sketch sees them. The axis letter picks the conversion, so it must match the base
      // plane chosen above.
      for (py::handle shape : p.shapes) converted.append(transform(p.axis, shape));
      py::object drawn = create_sketch(session, "shapes"_a = converted, "plane"_a = plane);
      py::object sketch_name = drawn[py::str("sketch_name")];
      used.append(sketch_name);
      // create_sketch answers with a description, not the entity, so the sketch is looked up again
      // under the name it reports.
      entities.append(find_sketch(session, part, sketch_name));
    }
  } else if (py_truth(sketch_names)) {
    if (py::len(sketch_names) < 2) raise_value("Передайте минимум 2 имени эскизов в sketch_names.");
    py::object find_sketch = partwright_fn("_find_sketch_entity");
    for (py::handle n : sketch_names) {
      py::object ent = find_sketch(session, part, n);
      entities.append(ent);
      used.append(host_name_or(ent, n));
    }
    solid = py_truth(partwright_fn("_has_solid_body")(session, part));
    // Here the check may follow the lookups, because finding existing sketches adds nothing to the
    // part.
    if (is_cut && !solid) raise_value(no_solid);
  } else {
    raise_value("Укажите либо sketch_names (список эскизов), либо sections ([{z, shapes}, ...]).");
  }
  const long long bodies_before =
      solid ? py::int_(partwright_fn("_get_bodies_count")(session, doc7)).cast<long long>() : 0;
  py::object type = is_cut ? c3d.attr("o3d_cutLoft") : (solid ? c3d.attr("o3d_bossLoft") : c3d.attr("o3d_baseLoft"));
  py::object entity = part.attr("NewEntity")(type);
  py::object def = entity.attr("GetDefinition")();
  def.attr("SetLoftParam")(py_truth(closed_loft), true, true);
  if (thin_wall(thin_wall_thickness)) {
    const double t = py_float(thin_wall_thickness);
    def.attr("SetThinParam")(true, c3d.attr("dtNormal"), t, t);
  }
  py::object coll = def.attr("Sketchs")();
  // The sketches are added in the caller's order, which is also the order of `sections_used` in
  // the result.
  for (py::handle e : entities) coll.attr("Add")(e);
  // Without a name from the caller, the section count makes one: three sections give `Loft_3sec`,
  // or `CutLoft_3sec` for a cut.
  py::object name =
      feature_name_or(operation_name, (is_cut ? "CutLoft_" : "Loft_") + std::to_string(py::len(entities)) + "sec");
  entity.attr("name") = name;
  create_or_raise(session, entity, "Операция по сечениям (Loft) '" + py_str(name) + "' не выполнена. ",
                  "Проверьте, что все сечения замкнуты, не самопересекаются и лежат в разных плоскостях.");
  const Measures m = finish_feature(session, doc7, part, name, "loft", cut);
  pytool::ToolResult result("ok");
  result.set("operation_name", name)
      .set("cut", is_cut)
      .set("sections_used", used);
  set_measures(result, m, py_str(name), is_cut, before, bodies_before);
  return result.dict();
}

}  // namespace orvela::shapesmith
