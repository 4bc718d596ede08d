// SPDX-License-Identifier: MIT
// Declarations of the world-plane mapping, the world-space profile extrusion and the box and cylinder
// builders.
#include "partwright/world/world_catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

// The table is handed out by const reference, so callers share one copy and cannot change it. It
// is built on the first call rather than at program start, which lets code in other source files
// ask for it during their own static initialization without depending on the order in which those
// files are initialized. Copying the result into a new vector would work, but references taken
// from that copy would end with it, unlike references into the table itself.
const std::vector<ToolDecl>& world_decls() {
  // Each entry gives the name, the parameters, the result type and the documentation text, with
  // std::nullopt where there is no text. A parameter with two fields has no default and must be
  // passed; a third field is its default, and nullptr is used for the Optional types. Required
  // parameters come before those with defaults, as a Python signature demands. Defaults differ
  // between similar builders and must not be evened out: through_all is true for cut_arch_3d but
  // false for cut_cylinder_3d, and align_z is "on_top" for a relative box but "min" for a relative
  // cylinder.
  static const std::vector<ToolDecl> decls{
      {"_transform_shape_world_to_kompas_plane", {{"plane_axis", "str"}, {"shape", "dict[str, Any]"}},
       "dict[str, Any]", std::nullopt},
      {"extrude_world_profile",
       {{"session", "KompasSession"}, {"plane_axis", "str"}, {"plane_coord", "float"},
        {"shapes", "list[dict[str, Any]]"}, {"extent", "float"}, {"cut", "bool", false},
        {"through_all", "bool", false}, {"symmetric", "bool", false}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Высокоточный инструмент построения ИЛИ вырезания 2D-профиля (рёбра жёсткости, арки, пазы, проушины, "
       "кронштейны)\n"
       "непосредственно в МИРОВЫХ 3D-координатах без путаницы с локальными осями граней:\n"
       "- `plane_axis=\"Z\"` на высоте `Z = plane_coord`: координаты фигур задаются как `[X, Y]`, выдавливание идёт "
       "вдоль `Z` на `extent`;\n"
       "- `plane_axis=\"Y\"` на глубине `Y = plane_coord`: координаты фигур задаются как `[X, Z]` (+Z строго ВВЕРХ!), "
       "выдавливание вдоль `Y` на `extent`;\n"
       "- `plane_axis=\"X\"` на позиции `X = plane_coord`: координаты фигур задаются как `[Y, Z]` (+Z строго ВВЕРХ!), "
       "выдавливание вдоль `X` на `extent`.\n"
       "Знак `extent` задаёт направление вдоль мировой оси (`extent > 0` -> в сторону `+X/+Y/+Z`, `extent < 0` -> в "
       "сторону `-X/-Y/-Z`)."},
      {"add_box_3d",
       {{"session", "KompasSession"}, {"x", "float"}, {"y", "float"}, {"z", "float"}, {"dx", "float"},
        {"dy", "float"}, {"dz", "float"}, {"corner_radius_xy", "float", 0.0},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Добавляет (создаёт или объединяет) прямоугольный параллелепипед в мировых координатах "
       "[x..x+dx, y..y+dy, z..z+dz]."},
      {"cut_box_3d",
       {{"session", "KompasSession"}, {"x", "float"}, {"y", "float"}, {"z", "float"}, {"dx", "float"},
        {"dy", "float"}, {"dz", "float"}, {"corner_radius_xy", "float", 0.0},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Вырезает прямоугольный паз/карман/ступеньку в мировых координатах [x..x+dx, y..y+dy, z..z+dz]."},
      {"add_cylinder_3d",
       {{"session", "KompasSession"}, {"x", "float"}, {"y", "float"}, {"z", "float"}, {"diameter", "float"},
        {"length", "float"}, {"axis", "str", "Z"}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Добавляет (создаёт или приклеивает) цилиндр диаметром `diameter` вдоль мировой оси `axis` ('X', 'Y' или "
       "'Z'),\n"
       "начинающийся в мировой точке центра основания `(x, y, z)` и идущий на длину `length` (со знаком оси)."},
      {"cut_cylinder_3d",
       {{"session", "KompasSession"}, {"x", "float"}, {"y", "float"}, {"z", "float"}, {"diameter", "float"},
        {"length", "Optional[float]", nullptr}, {"axis", "str", "Z"}, {"through_all", "bool", false},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Вырезает цилиндрическое отверстие, арку или туннель диаметром `diameter` вдоль мировой оси `axis` ('X', "
       "'Y', 'Z')\n"
       "с центром `(x, y, z)` на длину `length` (со знаком) либо насквозь (`through_all=True`)."},
      {"place_box_relative",
       {{"session", "KompasSession"}, {"dx", "float"}, {"dy", "float"}, {"dz", "float"}, {"ref", "str", "model"},
        {"align_x", "str", "min"}, {"offset_x", "float", 0.0}, {"align_y", "str", "min"}, {"offset_y", "float", 0.0},
        {"align_z", "str", "on_top"}, {"offset_z", "float", 0.0}, {"cut", "bool", false},
        {"corner_radius_xy", "float", 0.0}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Добавляет (`cut=False`) или вырезает (`cut=True`) прямоугольный 3D-блок `dx × dy × dz`\n"
       "на ТОЧНОМ расстоянии и привязке относительно опорного элемента `ref` (имя любой предыдущей операции или "
       "`'model'`)!\n"
       "Режимы выравнивания для каждой оси (`align_x`, `align_y`, `align_z`):\n"
       "- `'center'` — по центру `ref` (+ `offset`);\n"
       "- `'min'` / `'from_min'` — заподлицо с минимальной гранью `ref` (или отступ `offset` внутрь от `ref.min`);\n"
       "- `'max'` / `'flush_top'` — заподлицо с максимальной гранью `ref` (`ref.max - size + offset`);\n"
       "- `'from_max'` / `'from_top'` — отступ `offset` ВГЛУБЬ от максимальной грани `ref` (`ref.max - size - "
       "offset`, напр. паз в 24 мм от задней стенки!);\n"
       "- `'after'` / `'on_top'` — пристыковать СНАРУЖИ после `ref.max` на расстоянии `offset` (при `offset=0` "
       "вплотную сверху/справа!);\n"
       "- `'before'` / `'under'` — пристыковать СНАРУЖИ перед `ref.min` на расстоянии `offset`;\n"
       "- `'abs'` — абсолютная мировая координата `offset`."},
      {"place_cylinder_relative",
       {{"session", "KompasSession"}, {"diameter", "float"}, {"axis", "str", "Z"},
        {"length", "Optional[float]", nullptr}, {"through_all", "bool", false}, {"ref", "str", "model"},
        {"align_x", "str", "center"}, {"offset_x", "float", 0.0}, {"align_y", "str", "center"},
        {"offset_y", "float", 0.0}, {"align_z", "str", "min"}, {"offset_z", "float", 0.0}, {"cut", "bool", false},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Добавляет (`cut=False`) или вырезает (`cut=True`) цилиндр, отверстие, ушко или арочный туннель диаметром "
       "`diameter`\n"
       "вдоль мировой оси `axis` (`'X'`, `'Y'`, `'Z'`) на ТОЧНОМ расстоянии от опорного элемента `ref` (или "
       "`'model'`)!\n"
       "- Для ДВУХ осей, перпендикулярных `axis`, `align` задаёт положение ЦЕНТРА окружности (`'center'`, "
       "`'from_min'` = `ref_min + offset`, `'from_max'` = `ref_max - offset`, `'abs'`).\n"
       "- Для ОСНОВНОЙ оси `axis` `align` задаёт начало цилиндра длиной `length` (`'min'`, `'max'`, `'center'`, "
       "`'on_top'`/`'after'`, `'before'`, `'from_min'`, `'from_max'`, `'abs'`).\n"
       "  Если `through_all=True` и `length` не задан — автоматически режет насквозь!"},
      {"cut_arch_3d",
       {{"session", "KompasSession"}, {"radius", "float"}, {"leg_height", "float", 0.0}, {"axis", "str", "Y"},
        {"length", "Optional[float]", nullptr}, {"through_all", "bool", true}, {"ref", "str", "model"},
        {"align_pos", "str", "center"}, {"offset_pos", "float", 0.0}, {"z_bottom", "float", 0.0},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Вырезает за ОДИН вызов полноценный арочный / U-образный проём (прямые вертикальные стенки высотой "
       "`leg_height`\n"
       "от уровня `z_bottom` + полукруглый свод радиуса `radius` сверху, общая высота проёма = `leg_height + "
       "radius`,\n"
       "ширина проёма = `2 * radius`) вдоль горизонтальной мировой оси `axis` (`'Y'` или `'X'`) относительно "
       "элемента `ref`!\n"
       "- По умолчанию `align_pos='center'` ставит арку СТРОГО ПО ЦЕНТРУ стенки `ref` (с двумя ровными ногами по "
       "бокам!).\n"
       "- Для смещения от края: `align_pos='from_min'` / `'from_max'` + `offset_pos` (расстояние до центра арки)."},
      {"add_rib_3d",
       {{"session", "KompasSession"}, {"thickness", "float"}, {"run", "float"}, {"rise", "float"},
        {"side", "str", "-X"}, {"ref", "str", "model"}, {"z_base", "Optional[float]", nullptr},
        {"align_perp", "str", "center"}, {"offset_perp", "float", 0.0}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Строит треугольное наклонное ребро жёсткости толщиной `thickness`, вылетом `run` и высотой `rise`,\n"
       "пристыкованное точно к стенке `side` (`'-X'`, `'+X'`, `'-Y'`, `'+Y'`) опорного элемента `ref`!\n"
       "- `z_base`: высота низа ребра (по умолчанию `ref.z0` — ровно на верхней плоскости плиты основания!);\n"
       "- `align_perp`: выравнивание поперёк стенки (`'center'`, `'from_min'`, `'from_max'`, `'abs'`) + "
       "`offset_perp`."},
  };
  // The vector has static storage, so this reference stays good after the return. Initialization
  // of a local static runs once even when several threads arrive together, and later calls come
  // straight here without building the entries again.
  return decls;
}

// The lookup compares whole names, with case and any leading underscore counting: "add_rib_3d" is
// found as the last entry, while "Add_Rib_3D" or an empty name throws. The returned reference
// points into the static table and stays valid until the program's static objects are destroyed,
// so a caller may hold it without copying. The name is needed only during the call, so a temporary
// string may be passed.
const ToolDecl& world_decl(std::string_view name) {
  // The loop variable has to be a reference. With a plain auto each pass would make a local copy,
  // and the return below would hand out a reference to an object that is already gone.
  for (const auto& d : world_decls()) {
    // The first match wins, so a second entry with the same name could never be reached through
    // this function. The scan is linear, which is enough for a table this short.
    if (d.name == name) return d;
  }
  // An unknown name is treated as a programming error, hence logic_error and not a Python
  // ValueError for bad arguments. The view is turned into a std::string first so that it can be
  // joined to the text, and the message quotes the name that was asked for.
  throw std::logic_error("the world-space builders declare no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
