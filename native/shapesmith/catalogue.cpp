// SPDX-License-Identifier: MIT
#include "shapesmith/catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::shapesmith {

// Hands out the module's documentation text as a pointer to a string literal, so it stays valid
// for the whole run and must not be freed. The adjacent literals are joined into one line without
// a break; the space before each closing quote keeps the words apart. The text equals kModuleDoc
// in bind.cpp, so a change to the wording belongs in both places.
const char* module_doc() {
  return "Продвинутая геометрия: эвольвентные шестерни, шпоночные пазы по ГОСТ 23360-78, спирали, пружины, "
         "физическая резьба, 3D-кривые, операции по траектории и по сечениям, уклоны граней.";
}

// Returns the thirteen declarations in the order in which bind.cpp defines the functions. In each
// entry the parameters without a default come first, as a Python signature requires, so a new
// optional parameter goes after the required ones. Parameter order also matters to callers who
// pass arguments by position: inserting one in the middle shifts those behind it.
const std::vector<ToolDecl>& shapesmith_decls() {
  // The table is built on the first call and reused afterwards; C++ makes that first
  // initialisation happen once even when threads race for it. Building it inside the function also
  // lets code that runs during static initialisation ask for it without depending on the order of
  // source files. A two-value parameter is required, and a third value is its default. Optional
  // parameters default to nullptr, except face_selector, which starts at "side". The entries for
  // the spiral, the path lookup and the 3D curve match the constants in curves.cpp, so names and
  // defaults must change together.
  static const std::vector<ToolDecl> decls{
      {"lookup_gost_keyway", {{"diameter", "float"}}, "tuple[float, float, float, float]",
       "Подбирает стандартную шпонку по ГОСТ 23360: возвращает (b, h, t1_вал, t2_ступица)."},
      {"create_keyway_3d",
       {{"session", "KompasSession"}, {"shaft_diameter", "float"}, {"length", "float"}, {"kind", "str", "hub"},
        {"width", "Optional[float]", nullptr}, {"depth", "Optional[float]", nullptr}, {"center_x", "float", 0.0},
        {"center_y", "float", 0.0}, {"z_start", "float", 0.0}, {"angle_deg", "float", 0.0},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Вырезает стандартный шпоночный паз по ГОСТ 23360-78 с автоматическим подбором `b × t` по диаметру вала:\n"
       "- `kind=\"hub\"` (паз внутри отверстия ступицы/шестерни, глубина `t2` наружу от стенки отверстия);\n"
       "- `kind=\"shaft\"` (паз на наружной поверхности вала, глубина `t1` внутрь вала)."},
      {"apply_draft",
       {{"session", "KompasSession"}, {"angle_deg", "float"}, {"base_plane", "str", "XOY"},
        {"face_ids", "Optional[list[int]]", nullptr}, {"face_selector", "Optional[str]", "side"},
        {"direction", "bool", true}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Применяет литейный/штамповочный уклон `angle_deg` градусов к выбранным граням относительно базовой "
       "плоскости."},
      {"_generate_involute_gear_points",
       {{"module", "float"}, {"teeth", "int"}, {"pressure_angle_deg", "float", 20.0}, {"shift_x", "float", 0.0},
        {"rotation_rad", "float", 0.0}, {"cx", "float", 0.0}, {"cy", "float", 0.0}, {"pts_per_flank", "int", 7}},
       "tuple[list[list[float]], dict[str, Any]]",
       "\n"
       "    Генерирует точный замкнутый эвольвентный 2D-контур цилиндрической шестерни по ГОСТ 13755-81:\n"
       "    - Делительный диаметр d = m * z\n"
       "    - Основная окружность db = d * cos(alpha)\n"
       "    - Диаметр вершин da = m * (z + 2 + 2*x)\n"
       "    - Диаметр впадин df = m * (z - 2.5 + 2*x)\n"
       "    "},
      {"create_gear_3d",
       {{"session", "KompasSession"}, {"module", "float"}, {"teeth", "int"}, {"width", "float"},
        {"pressure_angle_deg", "float", 20.0}, {"shift_x", "float", 0.0}, {"helix_angle_deg", "float", 0.0},
        {"bore_diameter", "float", 0.0}, {"add_keyway", "bool", false}, {"keyway_width", "Optional[float]", nullptr},
        {"keyway_depth", "Optional[float]", nullptr}, {"hub_diameter", "float", 0.0}, {"hub_length", "float", 0.0},
        {"center_x", "float", 0.0}, {"center_y", "float", 0.0}, {"z_base", "float", 0.0},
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
       "    "},
      {"create_spiral_3d",
       {{"session", "KompasSession"}, {"diameter", "float"}, {"turns", "float", 5.0},
        {"pitch", "Optional[float]", nullptr}, {"height", "Optional[float]", nullptr},
        {"top_diameter", "Optional[float]", nullptr}, {"plane", "str", "XOY"}, {"center_x", "float", 0.0},
        {"center_y", "float", 0.0}, {"right_hand", "bool", true}, {"direction_up", "bool", true},
        {"start_angle_deg", "float", 0.0}, {"name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Создаёт 3D цилиндрическую или коническую спираль (`o3d_cylindricSpiral` / `o3d_conicSpiral`)\n"
       "для построения пружин, шнеков, винтов и физической 3D-резьбы!"},
      {"create_spring_3d",
       {{"session", "KompasSession"}, {"diameter", "float"}, {"wire_diameter", "float"}, {"turns", "float", 6.0},
        {"pitch", "Optional[float]", nullptr}, {"height", "Optional[float]", nullptr},
        {"top_diameter", "Optional[float]", nullptr}, {"right_hand", "bool", true}, {"center_x", "float", 0.0},
        {"center_y", "float", 0.0}, {"z_base", "float", 0.0}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Строит настоящую 3D-пружину сжатия/растяжения или коническую пружину за ОДИН вызов MCP\n"
       "(родная 3D-спираль `o3d_cylindricSpiral` / `o3d_conicSpiral` + кинематическая операция "
       "`o3d_baseEvolution`)!"},
      {"create_physical_thread_3d",
       {{"session", "KompasSession"}, {"diameter", "float"}, {"pitch", "float"}, {"length", "float"},
        {"internal", "bool", false}, {"profile", "str", "metric_60"}, {"right_hand", "bool", true},
        {"center_x", "float", 0.0}, {"center_y", "float", 0.0}, {"z_start", "float", 0.0},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Нарезает НАСТОЯЩУЮ ФИЗИЧЕСКУЮ 3D-РЕЗЬБУ (реальную винтовую канавку в твёрдом теле для 3D-печати и точных "
       "моделей!)\n"
       "на цилиндре/вале (`internal=False`) или внутри отверстия/гайки (`internal=True`) через спираль + "
       "`o3d_cutEvolution`!\n"
       "Поддерживаемые профили: `'metric_60'` (метрическая ГОСТ 9150, 60°), `'trapezoidal_30'` (трапецеидальная "
       "30°), `'square'` (прямоугольная)."},
      {"_find_path_entity", {{"session", "KompasSession"}, {"part5", "Any"}, {"path_name", "str"}}, "Any",
       "Находит траекторию (спираль, 3D-сплайн, 3D-полилинию или 2D-эскиз) по имени."},
      {"create_curve_3d",
       {{"session", "KompasSession"}, {"points", "list[list[float]]"}, {"curve_type", "str", "spline"},
        {"closed", "bool", false}, {"bend_radius", "float", 0.0}, {"name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Строит 3D-кривую в мировых координатах: сплайн через точки (`curve_type=\"spline\"`) или ломаную "
       "(`curve_type=\"polyline\"`)\n"
       "со скруглёнными углами радиусом `bend_radius` (четвёртое значение точки `[x, y, z, r]` задаёт свой радиус "
       "вершины) — траектория для `sweep_along_path`."},
      {"sweep_along_path",
       {{"session", "KompasSession"}, {"sketch_name", "str"}, {"path_name", "str"}, {"cut", "bool", false},
        {"thin_wall_thickness", "Optional[float]", nullptr}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Кинематическая операция: протягивает замкнутый профиль эскиза `sketch_name` вдоль траектории `path_name`\n"
       "(спираль, 3D-сплайн, 3D-ломаная или эскиз) — новое тело, приклеивание или вырез (`cut=True`), "
       "опционально тонкостенно."},
      {"loft_sections",
       {{"session", "KompasSession"}, {"sketch_names", "Optional[list[str]]", nullptr},
        {"sections", "Optional[list[dict[str, Any]]]", nullptr}, {"cut", "bool", false},
        {"thin_wall_thickness", "Optional[float]", nullptr}, {"closed_loft", "bool", false},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Операция по сечениям (Loft): тело через 2 и более замкнутых сечения — имена готовых эскизов "
       "`sketch_names`\n"
       "или мировые сечения `sections` ([{\"axis\": \"Z\", \"coord\": 0, \"shapes\": [...]}, ...]); новое тело, "
       "приклеивание или вырез (`cut=True`), опционально тонкостенно или замкнуто (`closed_loft`)."},
      {"create_pipe_3d",
       {{"session", "KompasSession"}, {"points", "list[list[float]]"}, {"outer_diameter", "float"},
        {"wall_thickness", "float", 0.0}, {"bend_radius", "float", 0.0}, {"smooth_spline", "bool", false},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Строит гнутую трубу (`wall_thickness > 0`) или круглый пруток по мировым точкам траектории за ОДИН вызов "
       "MCP:\n"
       "3D-ломаная со скруглёнными гибами (`bend_radius`, по умолчанию 0.75 × `outer_diameter`) или сплайн "
       "(`smooth_spline=True`) + кинематическая операция."},
  };
  // A reference to the one static table goes out, not a copy. Because the vector is const and
  // never grows, addresses of its elements stay good until static objects are destroyed at exit,
  // which is what lets shapesmith_decl return a reference into it.
  return decls;
}

// Finds a declaration by its exact Python name. Case and a leading underscore count:
// "_find_path_entity" is found, "find_path_entity" is not, although the C++ function is spelled
// that way. The view needs to live only for the call, since the result refers to the table and not
// to the argument.
const ToolDecl& shapesmith_decl(std::string_view name) {
  // A linear scan is enough for thirteen entries and keeps the table in module order, which a
  // sorted or hashed container would lose. Should two entries share a name, the earlier one would
  // be returned and the later one could not be reached through this lookup.
  for (const auto& d : shapesmith_decls()) {
    // Binding d by reference matters here: with a copy as the loop variable, this return would
    // hand back a reference to an object that dies with the iteration.
    if (d.name == name) return d;
  }
  // Reaching this point means a name in the C++ code does not match the table, hence a logic_error
  // rather than an error about user input. The function returns a reference and has no null result
  // to offer, so it has to throw. The view is copied into a std::string because it cannot be
  // joined to a literal with + directly.
  throw std::logic_error("the advanced geometry module declares no function '" + std::string(name) + "'");
}

}  // namespace orvela::shapesmith
