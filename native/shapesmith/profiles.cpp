// SPDX-License-Identifier: MIT
// The keyway table and lookup, the involute outline, and the two generators built on them: the keyway
// (one world-space cut) and the gear (a rim extruded or lofted from involute outlines, then hub, bore
// and keyway through the world-space builders). Both compose other tools and make no host call of
// their own; the gear checks its bore against the root circle before it builds anything, so a refused
// bore never leaves a rim behind to be stacked on by a retry.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/pytool.h"
#include "shapesmith/involute.h"
#include "shapesmith/keyways.h"
#include "shapesmith/tool_support.h"
#include "shapesmith/tools.h"

namespace orvela::shapesmith {

namespace {

// Turns gear and keyway dimensions into world-space profiles and passes them to the builders that
// extrude, loft or cut. Sizes come from the keyway table and outlines from the involute
// computation, both fetched through the tool functions defined here, so they travel as Python
// tuples, lists and dictionaries. The gear works in two phases: it computes and checks every
// outline, then builds the rim, hub, bore and keyway in that order, since the later cuts must pass
// through what was added before them.
bool positive(py::handle v) { return py_compare(v, py::int_(0), Py_GT); }
// Distinguishes an override from a request for the default: None, zero and negative values all
// select the standard size.
bool given_positive(py::handle v) { return !v.is_none() && positive(v); }

// The closing edge comes from the flag, so the first point must not be repeated at the end of the
// list.
py::dict closed_polyline(py::handle points) {
  py::dict shape;
  shape["type"] = "polyline";
  shape["points"] = points;
  shape["closed"] = true;
  return shape;
}

py::list one(py::handle item) {
  py::list l;
  l.append(item);
  return l;
}

}  // namespace

// Copies the table into plain Python tuples in the column order d0, d1, b, h, t1, t2.
py::list keyway_table() {
  py::list rows;
  for (const auto& r : kGost23360Keyways) rows.append(py::make_tuple(r.d0, r.d1, r.b, r.h, r.t1, r.t2));
  return rows;
}

const ToolDecl kLookupGostKeywayDecl{
    "lookup_gost_keyway",
    {{"diameter", "float"}},
    "tuple[float, float, float, float]",
    "Подбирает стандартную шпонку по ГОСТ 23360: возвращает (b, h, t1_вал, t2_ступица)."};

// The order of the result is a contract: create_keyway_3d and create_gear_3d pick their values by
// index, 0 for the width, 2 for the shaft depth and 3 for the hub depth. A diameter of 25 gives
// (8, 7, 4, 3.3).
py::tuple lookup_gost_keyway(py::handle diameter) {
  const KeywayRow& r = lookup_keyway_row(py_float(diameter));
  return py::make_tuple(r.b, r.h, r.t1, r.t2);
}

// The rotation and centre default to zero, which puts the first tooth's centre line on the +X axis
// of a gear centred at the origin.
const ToolDecl kGenerateInvoluteGearPointsDecl{
    "_generate_involute_gear_points",
    {{"module", "float"},
     {"teeth", "int"},
     {"pressure_angle_deg", "float", 20.0},
     {"shift_x", "float", 0.0},
     {"rotation_rad", "float", 0.0},
     {"cx", "float", 0.0},
     {"cy", "float", 0.0},
     {"pts_per_flank", "int", 7}},
    "tuple[list[list[float]], dict[str, Any]]",
    "\n"
    "    Генерирует точный замкнутый эвольвентный 2D-контур цилиндрической шестерни по ГОСТ 13755-81:\n"
    "    - Делительный диаметр d = m * z\n"
    "    - Основная окружность db = d * cos(alpha)\n"
    "    - Диаметр вершин da = m * (z + 2 + 2*x)\n"
    "    - Диаметр впадин df = m * (z - 2.5 + 2*x)\n"
    "    "};

// Converts the arguments, has the outline computed and returns it with a dictionary of the gear's
// main dimensions. The angle arrives in degrees but the rotation in radians.
py::tuple generate_involute_gear_points(py::handle module, py::handle teeth, py::handle pressure_angle_deg,
                                        py::handle shift_x, py::handle rotation_rad, py::handle cx, py::handle cy,
                                        py::handle pts_per_flank) {
  const double m = py_float(module);
  const long long z = py_int(teeth);
  const double alpha_deg = py_float(pressure_angle_deg);
  const double x = py_float(shift_x);
  const GearOutline g = involute_gear_outline(m, z, alpha_deg * (M_PI / 180.0), x, pytool::py_real(rotation_rad),
                                              pytool::py_real(cx), pytool::py_real(cy),
                                              py_int(pts_per_flank));
  py::list points;
  for (const auto& p : g.points) points.append(pair_list(p[0], p[1]));
  // The sizes are taken from the finished outline, so they include any adjustment made to the tip
  // or root there. Module 2 with 20 teeth at 20 degrees and no shift gives pitch 40, tip 44, root
  // 35 and base 37.588, with a tooth height of 4.5. Nothing here depends on rotation or centre.
  py::dict meta;
  meta["module_mm"] = m;
  meta["teeth"] = z;
  meta["pressure_angle_deg"] = alpha_deg;
  meta["shift_x"] = x;
  meta["pitch_diameter_d_mm"] = py_round(g.pitch_diameter, 3);
  meta["tip_diameter_da_mm"] = py_round(2 * g.tip_radius, 3);
  meta["root_diameter_df_mm"] = py_round(2 * g.root_radius, 3);
  meta["base_diameter_db_mm"] = py_round(2 * g.base_radius, 3);
  meta["circular_pitch_mm"] = py_round(M_PI * m, 3);
  meta["tooth_height_h_mm"] = py_round(g.tip_radius - g.root_radius, 3);
  return py::make_tuple(points, meta);
}

// Width and depth default to None, which selects the table's sizes for the given shaft diameter.
const ToolDecl kCreateKeyway3dDecl{
    "create_keyway_3d",
    {{"session", "KompasSession"},
     {"shaft_diameter", "float"},
     {"length", "float"},
     {"kind", "str", "hub"},
     {"width", "Optional[float]", nullptr},
     {"depth", "Optional[float]", nullptr},
     {"center_x", "float", 0.0},
     {"center_y", "float", 0.0},
     {"z_start", "float", 0.0},
     {"angle_deg", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "Вырезает стандартный шпоночный паз по ГОСТ 23360-78 с автоматическим подбором `b × t` по диаметру вала:\n"
    "- `kind=\"hub\"` (паз внутри отверстия ступицы/шестерни, глубина `t2` наружу от стенки отверстия);\n"
    "- `kind=\"shaft\"` (паз на наружной поверхности вала, глубина `t1` внутрь вала)."};

// Draws the groove as a rectangle in the XY plane, turned about the shaft axis by angle_deg, and
// cuts it from z_start over the given length. At angle 0 the groove lies on the +Y side; positive
// angles turn it counter-clockwise, so 90 puts it on -X.
py::object create_keyway_3d(py::handle session, py::handle shaft_diameter, py::handle length, py::handle kind,
                            py::handle width, py::handle depth, py::handle center_x, py::handle center_y,
                            py::handle z_start, py::handle angle_deg, py::handle operation_name) {
  if (!positive(shaft_diameter) || !positive(length)) raise_value("shaft_diameter и length должны быть > 0.");
  // The table is read even when both sizes are overridden, because width and depth fall back to it
  // independently.
  py::tuple sizes = shapesmith_fn("lookup_gost_keyway")(shaft_diameter);
  const double b_std = py_float(sizes[0]), t1_std = py_float(sizes[2]), t2_std = py_float(sizes[3]);
  const double kw_b = given_positive(width) ? py_float(width) : b_std;
  // Raises the same kind of error that calling strip on a non-string would give in Python.
  if (!PyUnicode_Check(kind.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(kind) + "' object has no attribute 'strip'");
  }
  const std::string word = py_lower(py_strip(kind.cast<std::string>()));
  // Any word outside this list selects the shaft groove.
  const bool is_hub = word == "hub" || word == "bore" || word == "internal" || word == "ступица";
  const double kw_t = given_positive(depth) ? py_float(depth) : (is_hub ? t2_std : t1_std);
  const double r = py_float(shaft_diameter) / 2;
  // One edge of the rectangle lies at the groove's depth and the other reaches 1.5 mm past the
  // cylinder into empty space, so the cut breaks cleanly through the curved surface. A 25 mm hub
  // bore gives y from 11 to 15.8, and a 25 mm shaft gives y from 8.5 to 14.
  const double y_lo = is_hub ? r - 1.5 : r - kw_t;
  const double y_hi = is_hub ? r + kw_t : r + 1.5;
  const double ang = py_float(angle_deg) * (M_PI / 180.0);
  const double ca = std::cos(ang), sa = std::sin(ang);
  const double cx = py_float(center_x), cy = py_float(center_y);
  const double raw[4][2] = {{-kw_b / 2, y_lo}, {kw_b / 2, y_lo}, {kw_b / 2, y_hi}, {-kw_b / 2, y_hi}};
  py::list pts;
  // Each corner is rotated about the shaft axis first and moved to the centre afterwards; the
  // other order would swing the groove around the world origin.
  for (const auto& p : raw) pts.append(pair_list(cx + p[0] * ca - p[1] * sa, cy + p[0] * sa + p[1] * ca));
  py::object name =
      feature_name_or(operation_name, std::string("Keyway_") + (is_hub ? "Hub" : "Shaft") + "_" + g6(kw_b) + "x" + g6(kw_t));
  py::object result = partwright_fn("extrude_world_profile")(
      session, "plane_axis"_a = "Z", "plane_coord"_a = py_float(z_start), "shapes"_a = one(closed_polyline(pts)),
      "extent"_a = py_float(length), "cut"_a = true, "operation_name"_a = name);
  // Records the sizes actually cut, overrides included, and reduces the accepted spellings of kind
  // to hub or shaft.
  py::dict gost;
  gost["shaft_diameter"] = py_float(shaft_diameter);
  gost["b"] = kw_b;
  gost["depth"] = kw_t;
  gost["kind"] = is_hub ? "hub" : "shaft";
  result[py::str("gost_23360")] = gost;
  return result;
}

// Zero stands for absent in the optional features: no bore, no hub and, for the helix angle,
// straight teeth.
const ToolDecl kCreateGear3dDecl{
    "create_gear_3d",
    {{"session", "KompasSession"},
     {"module", "float"},
     {"teeth", "int"},
     {"width", "float"},
     {"pressure_angle_deg", "float", 20.0},
     {"shift_x", "float", 0.0},
     {"helix_angle_deg", "float", 0.0},
     {"bore_diameter", "float", 0.0},
     {"add_keyway", "bool", false},
     {"keyway_width", "Optional[float]", nullptr},
     {"keyway_depth", "Optional[float]", nullptr},
     {"hub_diameter", "float", 0.0},
     {"hub_length", "float", 0.0},
     {"center_x", "float", 0.0},
     {"center_y", "float", 0.0},
     {"z_base", "float", 0.0},
     {"operation_name", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "\n"
    "    Генерирует настоящее 3D эвольвентное зубчатое колесо (шестерню) по ГОСТ 13755-81 за ОДИН вызов MCP:\n"
    "    - Прямозубая (`helix_angle_deg=0`) или косозубая (`helix_angle_deg != 0`, через скрученные эвольвентные "
    "сечения Loft!);\n"
    "    - Опциональная ступица (`hub_diameter`, `hub_length`);\n"
    "    - Посадочное отверстие (`bore_diameter`);\n"
    "    - Стандартный шпоночный паз по ГОСТ 23360 (`add_keyway=True` — автоматически подбирает `b × t2` под "
    "`bore_diameter`!).\n"
    "    "};

// Builds the toothed rim by one extrusion or one loft, then adds the optional hub, bore and
// keyway. The rim fills Z from z_base to z_base + width, and the hub stands on its upper face.
py::object create_gear_3d(py::handle session, py::handle module, py::handle teeth, py::handle width,
                          py::handle pressure_angle_deg, py::handle shift_x, py::handle helix_angle_deg,
                          py::handle bore_diameter, py::handle add_keyway, py::handle keyway_width,
                          py::handle keyway_depth, py::handle hub_diameter, py::handle hub_length, py::handle center_x,
                          py::handle center_y, py::handle z_base, py::handle operation_name) {
  if (!positive(module)) raise_value("Модуль шестерни module должен быть > 0 (например 1, 1.5, 2, 2.5, 3, 4, 5).");
  // The limits are tested on the value as given, before truncation: 150.5 is refused, while 20.9
  // passes and makes 20 teeth.
  if (py_compare(teeth, py::int_(6), Py_LT) || py_compare(teeth, py::int_(150), Py_GT)) {
    raise_value("Число зубьев teeth должно быть в диапазоне [6..150].");
  }
  if (!positive(width)) raise_value("Ширина зубчатого венца width должна быть > 0.");
  const double helix = py_float(helix_angle_deg);
  // Angles within a thousandth of a degree of zero build a straight gear by extrusion instead of a
  // loft. The sign of a larger angle sets the direction of the twist.
  const bool helical = std::fabs(helix) > 0.001;
  // The tooth count the outline is made with (a float count is truncated there), so the name tells it.
  const long long z = py_int(teeth);
  const std::string made = helical ? "HelicalGear_m" + g6(py_float(module)) + "_z" + std::to_string(z) + "_b" + g6(helix)
                                   : "SpurGear_m" + g6(py_float(module)) + "_z" + std::to_string(z);
  py::object name = feature_name_or(operation_name, made);
  // The hub, bore and keyway features put their own suffix after this name, so a custom operation
  // name carries over to them as well.
  const std::string stem = py_str(name);
  py::object involute = shapesmith_fn("_generate_involute_gear_points");
  const double zb = py_float(z_base), w = py_float(width);

  // Every outline is computed before anything is built: the bore is checked against the root circle
  // they give, so a bore the gear cannot take is refused with the model untouched.
  py::dict meta;
  py::list spur_outline;
  py::list sections;
  if (!helical) {
    // Small gears get more points per flank: 6 up to 40 teeth, 4 beyond that, which holds down the
    // size of the outline as teeth are added.
    py::tuple pm = involute("module"_a = module, "teeth"_a = teeth, "pressure_angle_deg"_a = pressure_angle_deg,
                            "shift_x"_a = shift_x, "cx"_a = center_x, "cy"_a = center_y,
                            "pts_per_flank"_a = py_compare(teeth, py::int_(40), Py_LE) ? 6 : 4);
    spur_outline = pm[0];
    meta = pm[1];
  } else {
    const double beta = helix * (M_PI / 180.0);
    const double d = py_float(module) * static_cast<double>(z);
    // The angle in radians by which the top section is turned against the bottom one: the helix
    // advance over the width divided by the pitch radius. Module 2, 20 teeth, width 20 and 15
    // degrees give 5.359 / 20 = 0.268 rad, or 15.35 degrees, which makes 1 + 3 = 4 sections.
    const double tau = w * std::tan(beta) / (d * 0.5);
    const int count = helical_section_count(tau);
    // The number of points per flank is fixed once for the whole gear, so each section is
    // requested with the same settings and differs only in rotation.
    const int n = py_compare(teeth, py::int_(32), Py_LE) ? 5 : 4;
    for (int i = 0; i < count; ++i) {
      // The fraction runs from exactly 0 to exactly 1, so the outer sections lie on the two faces
      // of the rim. The count is at least 3, so the divisor cannot be zero. It drives height and
      // rotation together, which makes the twist uniform: 4 sections over width 20 lie at 0,
      // 6.667, 13.333 and 20 above the base.
      const double f = static_cast<double>(i) / (count - 1);
      py::tuple pm = involute("module"_a = module, "teeth"_a = teeth, "pressure_angle_deg"_a = pressure_angle_deg,
                              "shift_x"_a = shift_x, "rotation_rad"_a = f * tau, "cx"_a = center_x,
                              "cy"_a = center_y, "pts_per_flank"_a = n);
      py::dict section;
      section["axis"] = "Z";
      section["coord"] = zb + f * w;
      section["shapes"] = one(closed_polyline(pm[0]));
      sections.append(section);
      // Overwriting is harmless, as the dimensions do not depend on the rotation and are the same
      // for each section.
      meta = pm[1];
    }
    meta["helix_angle_deg"] = helix;
  }
  const bool bore = positive(bore_diameter);
  if (bore) {
    py::object df = meta["root_diameter_df_mm"];
    // The bore must be more than 0.5 mm smaller than the root diameter, leaving over 0.25 mm of
    // material on each side. With a root diameter of 35, a bore of 34.5 is refused and 34.4 is
    // accepted.
    if (py_float(bore_diameter) >= py_float(df) - 0.5) {
      raise_value("Диаметр посадочного отверстия bore_diameter (" + py_str(bore_diameter) +
                  ") слишком велик для диаметра впадин df=" + py_str(df) + " мм!");
    }
  }

  // From here on the model changes. The rim comes first because the hub stands on it and the cuts
  // need material.
  if (!helical) {
    partwright_fn("extrude_world_profile")(session, "plane_axis"_a = "Z", "plane_coord"_a = zb,
                                           "shapes"_a = one(closed_polyline(spur_outline)), "extent"_a = w,
                                           "cut"_a = false, "operation_name"_a = name);
  } else {
    shapesmith_fn("loft_sections")(session, "sections"_a = sections, "cut"_a = false, "operation_name"_a = name);
  }
  const double cx = py_float(center_x), cy = py_float(center_y);
  // Both dimensions are required; one alone builds no hub.
  const bool hub = positive(hub_diameter) && positive(hub_length);
  if (hub) {
    partwright_fn("add_cylinder_3d")(session, "x"_a = cx, "y"_a = cy, "z"_a = zb + w,
                                     "diameter"_a = py_float(hub_diameter), "length"_a = py_float(hub_length),
                                     "axis"_a = "Z", "operation_name"_a = stem + "_Hub");
  }
  py::object keyway = py::none();
  if (bore) {
    const double bd = py_float(bore_diameter);
    // Cutting after the hub is in place lets a single through cut open the rim and the hub
    // together.
    partwright_fn("cut_cylinder_3d")(session, "x"_a = cx, "y"_a = cy, "z"_a = zb, "diameter"_a = bd, "axis"_a = "Z",
                                     "through_all"_a = true, "operation_name"_a = stem + "_Bore_D" + g6(bd));
    // A keyway is cut only along with a bore, whose diameter selects the standard size and whose
    // wall the groove starts from.
    if (py_truth(add_keyway)) {
      py::tuple sizes = shapesmith_fn("lookup_gost_keyway")(bore_diameter);
      const double kb = given_positive(keyway_width) ? py_float(keyway_width) : py_float(sizes[0]);
      // Index 3 is the hub depth, since the groove is cut into the gear and not into its shaft.
      const double kt = given_positive(keyway_depth) ? py_float(keyway_depth) : py_float(sizes[3]);
      const double r = bd * 0.5;
      const double stack = w + (positive(hub_length) ? py_float(hub_length) : 0.0);
      // The box is centred on the bore axis in X and starts 1.5 mm inside the bore wall, so no
      // sliver is left at the curved edge. A 20 mm bore takes a 6 mm key with depth 2.8, so y runs
      // from 8.5 to 12.8 above the centre. In Z the box sticks out 0.5 mm at both ends: a rim of
      // 20 with a hub of 10 is cut from -0.5 to 30.5 relative to z_base.
      py::object cut = partwright_fn("cut_box_3d")(
          session, "x"_a = cx - kb / 2.0, "y"_a = cy + r - 1.5, "z"_a = zb - 0.5, "dx"_a = kb, "dy"_a = kt + 1.5,
          "dz"_a = stack + 1.0, "operation_name"_a = stem + "_Keyway_" + g6(kb) + "x" + g6(kt));
      py::dict k;
      // The reported width is the X extent returned by the cut, not the requested number.
      k["width"] = cut[py::str("feature_bounds_mm")][py::str("X")];
      keyway = k;
    }
  }
  // Body count and bounding box are read after the last feature, so they describe the model with
  // hub, bore and keyway included.
  py::tuple top = session.attr("get_top_part")();
  py::object bodies = partwright_fn("_get_bodies_count")(session, top[1]);
  py::object box = partwright_fn("get_bounding_box")(session, top[2]);
  // The keyway entry stays None when none was cut, and the bore is reported as 0 for a gear
  // without one.
  return pytool::ToolResult("ok")
      .set("operation_name", name)
      .set("gear_gost_13755", meta)
      .set("width_mm", w)
      .set("bore_diameter_mm", bore ? py_float(bore_diameter) : 0.0)
      .set("keyway", keyway)
      .set("hub", hub)
      .set("bodies_count", bodies)
      .set("bounding_box", box)
      .dict();
}

}  // namespace orvela::shapesmith
