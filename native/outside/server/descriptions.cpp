// SPDX-License-Identifier: MIT
// The one table of parameter descriptions. A row names its tool, or none for a parameter that means the
// same in every tool; the first row that fits wins.
#include "descriptions.h"

#include <algorithm>

namespace orvela::server {

namespace {

// Each row is tool, parameter, text, and `describe_parameters` scans the rows for every property
// of a tool's schema. A row with an empty tool serves as the fallback for that parameter name in
// all tools. A row naming the tool beats it wherever it stands, so `add_thread` gets its own
// `selector` text about cylinder faces and not the shared one about edges. Names are compared
// exactly, so a renamed tool or parameter silently loses its text until its row is renamed too.
// Defaults and ranges in the texts aren't checked here against what the tools do.
const std::vector<ParamDescription> kDescriptions = {
    {"", "operation_name", "Имя нового элемента в дереве построения; без него имя даётся автоматически. По этому имени элемент потом правят (`edit_feature_params`), удаляют (`delete_feature`) и копируют (`operation_names`)."},
    {"", "sketch_name", "Имя эскиза (`sketch_name` из ответа `create_sketch`, например Sketch_1); без него берётся последний эскиз."},
    {"", "face_id", "Точный номер грани из `inspect_model_tree` (`face_id`); важнее `face_selector`."},
    {"", "face_selector", "Грань по слову: `top` (+Z), `bottom` (−Z), `front` (−Y), `back` (+Y), `left` (−X), `right` (+X), `largest`, `smallest`, `largest_cylinder`, `smallest_cylinder`."},
    {"", "shapes", "Список примитивов — словарей с ключом `type`: `line`, `centerline`, `circle`, `rectangle`, `polygon`, `slot`, `arc`, `arc_3points`, `ellipse`, `polyline`, `spline`; ключи каждого — в системной инструкции."},
    {"", "through_all", "true — насквозь через всю деталь (глубина тогда не нужна)."},
    {"", "operation_names", "Имена операций для копирования (`operation_name` из ответов); без них — последняя операция."},
    {"", "edge_ids", "Точные номера рёбер из `inspect_model_tree` (`edge_id`)."},
    {"", "selector", "Рёбра по слову: `top`, `bottom` (на верхней или нижней отметке Z), `vertical`, `horizontal`, `circular`, `longest`, `all`."},
    {"", "nearest_to", "Точка [x, y, z] в мировых координатах: берётся ближайшее к ней ребро."},
    {"", "edge_radius", "Оставить только рёбра-окружности и дуги этого радиуса, мм."},
    {"", "tangent_chain", "true — захватить касательно продолжающиеся рёбра."},
    {"", "draft_angle_deg", "Уклон боковых стенок, градусы; 0 — без уклона."},
    {"", "draft_outward", "true — уклон наружу, false — внутрь."},
    {"", "output_path", "Путь файла результата; без него — файл в папке превью."},
    {"", "feature_name", "Имя операции или эскиза из `inspect_model_tree`."},
    {"create_part", "name", "Наименование детали."},
    {"create_part", "marking", "Обозначение детали."},
    {"create_part", "material", "Материал, например «Сталь 45»."},
    {"create_part", "density_g_cm3", "Плотность материала, г/см³."},
    {"create_offset_plane", "offset", "Расстояние от базовой плоскости или грани, мм."},
    {"create_offset_plane", "base_plane", "Базовая плоскость: `XOY`, `XOZ` или `YOZ`."},
    {"create_offset_plane", "direction", "Сторона смещения: true — по нормали базовой плоскости (для `XOY` к +Z, для `XOZ` к +Y, для `YOZ` к −X), false — в обратную."},
    {"create_offset_plane", "name", "Имя плоскости; по нему плоскость указывают в `plane` у `create_sketch`."},
    {"create_angled_plane", "angle_deg", "Угол поворота плоскости, градусы."},
    {"create_angled_plane", "base_plane", "Базовая плоскость: `XOY`, `XOZ` или `YOZ`."},
    {"create_angled_plane", "axis", "Ось поворота: `OX`, `OY` или `OZ`."},
    {"create_angled_plane", "name", "Имя плоскости; по нему плоскость указывают в `plane` у `create_sketch`."},
    {"create_sketch", "plane", "Плоскость эскиза: `XOY` (u = X, v = Y), `XOZ` (u = X, v = −Z), `YOZ` (u = −Z, v = −Y) или имя построенной плоскости. На грани (`face_selector`, `face_id`) эскиз ложится на неё."},
    {"create_sketch", "name", "Имя эскиза; без него — Sketch_N."},
    {"edit_sketch", "mode", "`replace` — заменить все примитивы эскиза новыми, `clear` — очистить (можно без новых), любое другое слово — добавить к имеющимся."},
    {"extrude_sketch", "depth", "Глубина выдавливания, мм."},
    {"extrude_sketch", "direction", "`normal` — по нормали эскиза, `reverse` — против, `symmetric` — поровну в обе стороны, `both` — на `depth` и `depth2`."},
    {"extrude_sketch", "depth2", "Глубина во второе направление при `both`, мм."},
    {"extrude_sketch", "thin_wall_thickness", "Толщина стенки тонкостенного выдавливания, мм; без неё — сплошное тело."},
    {"cut_extrude_sketch", "depth", "Глубина выреза, мм (или `through_all`: true)."},
    {"cut_extrude_sketch", "direction", "`reverse` — против нормали эскиза (в материал под эскизом на грани), `normal` — по нормали, `symmetric` — в обе стороны."},
    {"cut_extrude_sketch", "allow_auto_flip", "true — если вырез не нашёл материала, он пробует другое направление."},
    {"revolve_sketch", "angle_deg", "Угол вращения, градусы (360 — полное тело вращения)."},
    {"revolve_sketch", "cut", "true — вырезать вращением вместо добавления."},
    {"revolve_sketch", "direction", "`normal`, `reverse` или `symmetric` — сторона поворота."},
    {"revolve_sketch", "toroid_shape", "Для незамкнутого контура: true — тороид, false — сфероид (концы контура соединяются с осью)."},
    {"apply_fillet", "radius", "Радиус скругления, мм."},
    {"apply_chamfer", "distance1", "Первый катет фаски, мм."},
    {"apply_chamfer", "distance2", "Второй катет фаски, мм; без него — равный первому."},
    {"apply_chamfer", "angle_deg", "Угол фаски, градусы (вместо второго катета)."},
    {"apply_shell", "thickness", "Толщина стенки оболочки, мм."},
    {"apply_shell", "open_face_ids", "Номера удаляемых граней из `inspect_model_tree` (`face_id`)."},
    {"apply_shell", "open_face_selector", "Удаляемая грань по слову: `top`, `bottom`, `front`, `back`, `left`, `right`, `largest`, `smallest`."},
    {"apply_shell", "outward", "true — стенка наружу, false — внутрь."},
    {"add_thread", "pitch", "Шаг резьбы, мм; без него — крупный шаг ближайшего стандартного диаметра."},
    {"add_thread", "length", "Длина резьбы, мм (при `all_length`: false)."},
    {"add_thread", "all_length", "true — резьба на всю длину цилиндрической грани."},
    {"add_thread", "cylinder_face_id", "Номер цилиндрической грани из `inspect_model_tree` (`face_id`)."},
    {"add_thread", "cylinder_radius", "Радиус цилиндрической грани, мм: резьба ложится на грань этого радиуса."},
    {"add_thread", "selector", "Грань по слову: `largest_cylinder` или `smallest_cylinder`."},
    {"create_hole", "diameter", "Диаметр отверстия, мм."},
    {"create_hole", "x", "Центр: на `top`/`bottom` и `XOY` — мировой X; на `front`/`back` — мировой X; на `left`/`right` — мировой Y; на грани по `face_id` — u в осях её эскиза."},
    {"create_hole", "y", "Центр: на `top`/`bottom` и `XOY` — мировой Y; на `front`/`back` и `left`/`right` — мировая высота Z; на грани по `face_id` — v в осях её эскиза."},
    {"create_hole", "depth", "Глубина отверстия, мм (при `through_all`: false)."},
    {"create_hole", "plane", "Базовая плоскость без `face_selector`: `XOY` — сверху вниз, `XOZ` — от передней грани, `YOZ` — от левой грани."},
    {"create_hole", "counterbore_diameter", "Диаметр цековки, мм (вместе с `counterbore_depth`)."},
    {"create_hole", "counterbore_depth", "Глубина цековки, мм."},
    {"create_hole", "threaded", "true — добавить резьбу в отверстие."},
    {"create_hole", "thread_pitch", "Шаг резьбы отверстия, мм."},
    {"create_hole", "name", "Имя отверстия в дереве; без него — Hole_D<диаметр>."},
    {"circular_pattern", "count", "Число экземпляров вместе с исходным."},
    {"circular_pattern", "axis", "Ось массива: `OX`, `OY`, `OZ`."},
    {"circular_pattern", "total_angle_deg", "Угол, на котором расставляются экземпляры, градусы."},
    {"circular_pattern", "cylinder_face_id", "Номер цилиндрической грани (`face_id`), чья ось станет осью массива."},
    {"circular_pattern", "pattern_name", "Имя массива в дереве."},
    {"linear_pattern", "count1", "Число экземпляров вдоль первой оси вместе с исходным."},
    {"linear_pattern", "step1", "Шаг вдоль первой оси, мм."},
    {"linear_pattern", "axis1", "Первая ось: `OX`, `OY` или `OZ`."},
    {"linear_pattern", "count2", "Число экземпляров вдоль второй оси (1 — без второй оси)."},
    {"linear_pattern", "step2", "Шаг вдоль второй оси, мм."},
    {"linear_pattern", "axis2", "Вторая ось: `OX`, `OY` или `OZ`."},
    {"linear_pattern", "pattern_name", "Имя массива в дереве."},
    {"mirror_operations", "plane", "Плоскость симметрии: `XOY`, `XOZ` или `YOZ`."},
    {"mirror_operations", "mirror_all", "true — отразить всё тело; false — только `operation_names`."},
    {"get_bounding_box", "part5", "Служебный параметр; не передавайте."},
    {"set_material", "material_name", "Материал, например «Сталь 45»."},
    {"set_material", "density_g_cm3", "Плотность, г/см³."},
    {"set_material", "part_name", "Наименование детали."},
    {"set_material", "marking", "Обозначение детали."},
    {"list_variables", "include_feature_vars", "true — вместе с параметрами операций и эскизов."},
    {"set_variable", "name", "Точное имя переменной из `list_variables`."},
    {"set_variable", "value", "Новое значение (число)."},
    {"set_variable", "expression", "Формула вместо числа, например «L/2»."},
    {"set_variable", "scope", "`scope` из `list_variables`, если одно имя есть у нескольких элементов."},
    {"set_variable", "create_if_missing", "true — создать внешнюю переменную, если такой нет."},
    {"set_variable", "note", "Комментарий к переменной."},
    {"inspect_model_tree", "include_topology", "true — с гранями (`face_id`) и рёбрами (`edge_id`) тела."},
    {"activate_document", "name_or_index", "Номер вкладки (0, 1, ...) или имя документа."},
    {"edit_feature_params", "depth", "Новая глубина выдавливания или выреза, мм."},
    {"edit_feature_params", "radius", "Новый радиус скругления, мм."},
    {"edit_feature_params", "distance1", "Новый первый катет фаски, мм."},
    {"edit_feature_params", "distance2", "Новый второй катет фаски, мм."},
    {"edit_feature_params", "angle_deg", "Новый угол фаски или вращения, градусы."},
    {"edit_feature_params", "thickness", "Новая толщина оболочки, мм."},
    {"edit_feature_params", "pitch", "Новый шаг резьбы, мм."},
    {"edit_feature_params", "excluded", "true — подавить операцию, false — вернуть."},
    {"edit_feature_params", "new_name", "Новое имя операции."},
    {"open_document", "file_path", "Путь к файлу КОМПАС или обменному файлу."},
    {"save_document", "file_path", "Путь сохранения; без него — текущий файл документа."},
    {"close_document", "save_changes", "true — сохранить перед закрытием."},
    {"export_model", "output_path", "Путь файла экспорта; формат — по расширению."},
    {"export_model", "export_format", "Формат, если расширение пути его не задаёт: `STEP`, `STL`, `IGES`."},
    {"render_model_preview", "projection", "Вид: `isometric`, `dimetric`, `front`, `top`, `right`, `left`, `back`, `bottom`."},
    {"render_model_preview", "dpi", "Разрешение картинки, точек на дюйм."},
    {"render_model_preview", "hide_auxiliary", "true — скрыть плоскости, оси и эскизы."},
    {"render_quad_view_preview", "dpi", "Разрешение листа, точек на дюйм."},
    {"analyze_drawing", "file_path", "Путь к чертежу (PDF, картинка, чертёж КОМПАС); без него — чертёж, открытый в КОМПАС."},
    {"analyze_drawing", "max_pdf_pages", "Сколько первых страниц PDF читать."},
    {"analyze_drawing", "close_cad_after_read", "true — закрыть чертёж КОМПАС, открытый для чтения."},
    {"zoom_drawing_region", "file_path", "Путь к чертежу PDF или картинке."},
    {"zoom_drawing_region", "x1_pct", "Левая граница участка, % ширины листа (0..100)."},
    {"zoom_drawing_region", "y1_pct", "Верхняя граница участка, % высоты листа (0..100)."},
    {"zoom_drawing_region", "x2_pct", "Правая граница участка, % ширины листа (0..100)."},
    {"zoom_drawing_region", "y2_pct", "Нижняя граница участка, % высоты листа (0..100)."},
    {"zoom_drawing_region", "page", "Номер страницы PDF, с 1."},
    {"zoom_drawing_region", "zoom", "Увеличение."},
    {"search_kompas_sdk", "query", "Что искать: имя класса, метода, свойства или константы API КОМПАС, например «ksPart»."},
    {"search_kompas_sdk", "source", "Где искать: `all` или один источник SDK."},
    {"search_kompas_sdk", "limit", "Сколько результатов вернуть."},
    {"inspect_sdk_interface", "interface_name", "Имя интерфейса или класса, например «IExtrusion» или «ksPart»."},
    {"inspect_sdk_interface", "method_filter", "Часть имени метода или свойства для отбора."},
    {"inspect_sdk_interface", "limit", "Сколько членов вернуть."},
    {"get_kompas_help_article", "page_or_query", "Имя страницы справки или запрос."},
    {"get_kompas_help_article", "max_chars", "Наибольшая длина текста статьи, символов."},
    {"create_part", "visible", "true — показать окно КОМПАС-3D с документом, false — работать без показа окна."},
    {"open_document", "visible", "true — показать открытый документ в окне КОМПАС-3D, false — открыть без показа."},
    {"extrude_world_profile", "plane_axis", "Мировая ось, перпендикулярная плоскости профиля: «Z» (фигуры в [X, Y]), «Y» (фигуры в [X, Z], Z вверх) или «X» (фигуры в [Y, Z])."},
    {"extrude_world_profile", "plane_coord", "Положение плоскости профиля на оси `plane_axis`, мм: высота Z, глубина Y или позиция X."},
    {"extrude_world_profile", "extent", "Величина выдавливания вдоль `plane_axis`, мм, со знаком: > 0 — к +X/+Y/+Z, < 0 — к −X/−Y/−Z; не 0 (кроме `through_all`). С `symmetric` — полная толщина, поровну в обе стороны."},
    {"extrude_world_profile", "cut", "true — вырезать профиль из тела, false — добавить материал."},
    {"extrude_world_profile", "symmetric", "true — выдавить на |`extent`| симметрично от плоскости профиля (по половине в каждую сторону)."},
    {"add_box_3d", "x", "Меньшая мировая координата X блока, мм: блок занимает X от `x` до `x` + `dx`."},
    {"add_box_3d", "y", "Меньшая мировая координата Y блока, мм: блок занимает Y от `y` до `y` + `dy`."},
    {"add_box_3d", "z", "Мировая высота низа блока, мм: блок занимает Z от `z` до `z` + `dz`."},
    {"add_box_3d", "dx", "Размер блока по X, мм, > 0."},
    {"add_box_3d", "dy", "Размер блока по Y, мм, > 0."},
    {"add_box_3d", "dz", "Размер (высота) блока по Z, мм, > 0."},
    {"add_box_3d", "corner_radius_xy", "Радиус скругления четырёх вертикальных рёбер блока, мм; 0 — острые углы."},
    {"cut_box_3d", "x", "Меньшая мировая координата X выреза, мм: вырез занимает X от `x` до `x` + `dx`."},
    {"cut_box_3d", "y", "Меньшая мировая координата Y выреза, мм: вырез занимает Y от `y` до `y` + `dy`."},
    {"cut_box_3d", "z", "Мировая высота низа выреза, мм: вырез занимает Z от `z` до `z` + `dz`."},
    {"cut_box_3d", "dx", "Размер выреза по X, мм, > 0."},
    {"cut_box_3d", "dy", "Размер выреза по Y, мм, > 0."},
    {"cut_box_3d", "dz", "Размер (глубина) выреза по Z, мм, > 0."},
    {"cut_box_3d", "corner_radius_xy", "Радиус скругления вертикальных углов выреза (карман под фрезу), мм; 0 — острые углы."},
    {"add_cylinder_3d", "x", "Мировая X центра основания цилиндра, мм."},
    {"add_cylinder_3d", "y", "Мировая Y центра основания цилиндра, мм."},
    {"add_cylinder_3d", "z", "Мировая Z центра основания цилиндра, мм."},
    {"add_cylinder_3d", "diameter", "Диаметр цилиндра, мм, > 0."},
    {"add_cylinder_3d", "length", "Длина цилиндра вдоль `axis` от основания, мм, со знаком: > 0 — к плюсу оси, < 0 — к минусу."},
    {"add_cylinder_3d", "axis", "Мировая ось цилиндра: «X», «Y» или «Z»."},
    {"cut_cylinder_3d", "x", "Мировая X центра основания выреза, мм."},
    {"cut_cylinder_3d", "y", "Мировая Y центра основания выреза, мм."},
    {"cut_cylinder_3d", "z", "Мировая Z центра основания выреза, мм."},
    {"cut_cylinder_3d", "diameter", "Диаметр цилиндрического выреза (отверстия), мм, > 0."},
    {"cut_cylinder_3d", "length", "Длина выреза вдоль `axis` от основания, мм, со знаком; без неё нужен `through_all`: true."},
    {"cut_cylinder_3d", "axis", "Мировая ось выреза: «X», «Y» или «Z»."},
    {"place_box_relative", "dx", "Размер блока по X, мм, > 0."},
    {"place_box_relative", "dy", "Размер блока по Y, мм, > 0."},
    {"place_box_relative", "dz", "Размер блока по Z, мм, > 0."},
    {"place_box_relative", "ref", "Опорный элемент: имя предыдущей операции (`operation_name`) или «model» — габарит всей детали."},
    {"place_box_relative", "align_x", "Привязка блока по X к `ref`: «center», «min»/«from_min», «max»/«flush_top», «from_max»/«from_top», «after»/«on_top», «before»/«under», «abs» (смысл — в описании инструмента)."},
    {"place_box_relative", "offset_x", "Отступ по X к привязке `align_x`, мм; при «abs» — сама мировая координата X."},
    {"place_box_relative", "align_y", "Привязка блока по Y к `ref`: те же слова, что у `align_x`."},
    {"place_box_relative", "offset_y", "Отступ по Y к привязке `align_y`, мм; при «abs» — мировая координата Y."},
    {"place_box_relative", "align_z", "Привязка блока по Z к `ref`: те же слова, что у `align_x`; по умолчанию «on_top» — блок встаёт на верх `ref`."},
    {"place_box_relative", "offset_z", "Отступ по Z к привязке `align_z`, мм; при «abs» — мировая высота Z."},
    {"place_box_relative", "cut", "true — вырезать блок из тела, false — добавить."},
    {"place_box_relative", "corner_radius_xy", "Радиус скругления вертикальных рёбер блока, мм; 0 — острые углы."},
    {"place_cylinder_relative", "diameter", "Диаметр цилиндра или отверстия, мм, > 0."},
    {"place_cylinder_relative", "axis", "Мировая ось цилиндра: «X», «Y» или «Z»."},
    {"place_cylinder_relative", "length", "Длина вдоль `axis`, мм; без неё с `through_all`: true режет насквозь."},
    {"place_cylinder_relative", "ref", "Опорный элемент: имя предыдущей операции (`operation_name`) или «model» — габарит всей детали."},
    {"place_cylinder_relative", "align_x", "Привязка по X к `ref`: поперёк оси — положение центра («center», «from_min», «from_max», «abs»), вдоль оси — начало цилиндра («min», «max», «center», «on_top»/«after», «before», «from_min», «from_max», «abs»)."},
    {"place_cylinder_relative", "offset_x", "Отступ по X к привязке `align_x`, мм; при «abs» — мировая координата X."},
    {"place_cylinder_relative", "align_y", "Привязка по Y к `ref`: те же слова, что у `align_x`."},
    {"place_cylinder_relative", "offset_y", "Отступ по Y к привязке `align_y`, мм; при «abs» — мировая координата Y."},
    {"place_cylinder_relative", "align_z", "Привязка по Z к `ref`: те же слова, что у `align_x`."},
    {"place_cylinder_relative", "offset_z", "Отступ по Z к привязке `align_z`, мм; при «abs» — мировая высота Z."},
    {"place_cylinder_relative", "cut", "true — вырезать (отверстие, туннель), false — добавить цилиндр."},
    {"cut_arch_3d", "radius", "Радиус полукруглого свода арки, мм, > 0; ширина проёма — 2 × `radius`."},
    {"cut_arch_3d", "leg_height", "Высота прямых стенок под сводом, мм, ≥ 0; 0 — чистый полукруг."},
    {"cut_arch_3d", "axis", "Горизонтальная мировая ось проёма: «Y» (арка лежит в плоскости XZ) или «X» (в плоскости YZ)."},
    {"cut_arch_3d", "length", "Длина проёма вдоль `axis` от стенки `ref`, мм; без неё — на её толщину, но не меньше 100 мм (с `through_all`: true — насквозь)."},
    {"cut_arch_3d", "ref", "Стенка, в которой режется проём: имя операции (`operation_name`) или «model»."},
    {"cut_arch_3d", "align_pos", "Положение центра арки поперёк `axis`: «center» — по центру `ref`, «from_min»/«from_max» — на `offset_pos` от края, «abs» — мировая координата."},
    {"cut_arch_3d", "offset_pos", "Расстояние до центра арки для `align_pos`, мм."},
    {"cut_arch_3d", "z_bottom", "Мировая высота низа проёма (порога), мм."},
    {"add_rib_3d", "thickness", "Толщина ребра, мм, > 0."},
    {"add_rib_3d", "run", "Вылет ребра от стенки по горизонтали, мм, > 0."},
    {"add_rib_3d", "rise", "Высота ребра по стенке, мм, > 0."},
    {"add_rib_3d", "side", "Сторона стенки `ref`, к которой ставится ребро: «-X», «+X», «-Y» или «+Y»."},
    {"add_rib_3d", "ref", "Стенка, к которой пристыковано ребро: имя операции (`operation_name`) или «model»."},
    {"add_rib_3d", "z_base", "Мировая высота низа ребра, мм; без неё — низ `ref`."},
    {"add_rib_3d", "align_perp", "Положение ребра вдоль стенки: «center», «from_min», «from_max» или «abs» (с `offset_perp`)."},
    {"add_rib_3d", "offset_perp", "Отступ для `align_perp`, мм; при «abs» — мировая координата середины ребра."},
    {"create_keyway_3d", "shaft_diameter", "Диаметр вала (или отверстия ступицы), мм, > 0: по нему берутся ширина и глубина паза по ГОСТ 23360."},
    {"create_keyway_3d", "length", "Длина паза вдоль Z от `z_start`, мм, > 0."},
    {"create_keyway_3d", "kind", "«hub» — паз в отверстии ступицы (наружу от стенки отверстия), «shaft» — паз на валу (внутрь вала)."},
    {"create_keyway_3d", "width", "Ширина паза b, мм; без неё — по ГОСТ 23360 для `shaft_diameter`."},
    {"create_keyway_3d", "depth", "Глубина паза (t1 на валу, t2 в ступице), мм; без неё — по ГОСТ 23360."},
    {"create_keyway_3d", "center_x", "Мировая X оси вала или отверстия, мм."},
    {"create_keyway_3d", "center_y", "Мировая Y оси вала или отверстия, мм."},
    {"create_keyway_3d", "z_start", "Мировая высота начала паза, мм; паз идёт вверх на `length`."},
    {"create_keyway_3d", "angle_deg", "Поворот паза вокруг оси, градусы; 0 — паз со стороны +Y."},
    {"apply_draft", "angle_deg", "Угол уклона, градусы: по модулю больше 0 и меньше 85; знак меняет сторону уклона."},
    {"apply_draft", "base_plane", "Нейтральная плоскость уклона: `XOY`, `XOZ`, `YOZ` или имя построенной плоскости."},
    {"apply_draft", "face_ids", "Номера плоских граней из `inspect_model_tree` (`face_id`); без них — грани по `face_selector` (по умолчанию все вертикальные)."},
    {"apply_draft", "direction", "Сторона уклона: true — прямое направление, false — обратное."},
    {"create_gear_3d", "module", "Модуль зацепления m, мм, > 0 (делительный диаметр = m × `teeth`)."},
    {"create_gear_3d", "teeth", "Число зубьев z, целое."},
    {"create_gear_3d", "width", "Ширина венца вдоль Z, мм, > 0."},
    {"create_gear_3d", "pressure_angle_deg", "Угол профиля исходного контура, градусы (по ГОСТ 13755 — 20)."},
    {"create_gear_3d", "shift_x", "Коэффициент смещения исходного контура x (в долях модуля); 0 — без смещения."},
    {"create_gear_3d", "helix_angle_deg", "Угол наклона зубьев, градусы; 0 — прямозубое колесо, иначе косозубое."},
    {"create_gear_3d", "bore_diameter", "Диаметр посадочного отверстия, мм; 0 — без отверстия. Меньше диаметра впадин."},
    {"create_gear_3d", "add_keyway", "true — прорезать шпоночный паз в отверстии (нужен `bore_diameter`), размеры по ГОСТ 23360."},
    {"create_gear_3d", "keyway_width", "Ширина шпоночного паза, мм; без неё — по ГОСТ 23360 для `bore_diameter`."},
    {"create_gear_3d", "keyway_depth", "Глубина паза в ступице t2, мм; без неё — по ГОСТ 23360."},
    {"create_gear_3d", "hub_diameter", "Диаметр ступицы над венцом, мм; 0 — без ступицы (нужна вместе с `hub_length`)."},
    {"create_gear_3d", "hub_length", "Длина ступицы над венцом вдоль Z, мм; 0 — без ступицы."},
    {"create_gear_3d", "center_x", "Мировая X оси колеса, мм."},
    {"create_gear_3d", "center_y", "Мировая Y оси колеса, мм."},
    {"create_gear_3d", "z_base", "Мировая высота нижнего торца венца, мм; колесо растёт вверх на `width`."},
    {"create_spiral_3d", "diameter", "Диаметр спирали, мм, > 0 (у конической — начальный)."},
    {"create_spiral_3d", "turns", "Число витков, > 0 (может быть дробным)."},
    {"create_spiral_3d", "pitch", "Шаг витков, мм; важнее `height`. Нужен `pitch` или `height`."},
    {"create_spiral_3d", "height", "Полная высота спирали, мм, если `pitch` не задан: шаг = `height` / `turns`."},
    {"create_spiral_3d", "top_diameter", "Конечный диаметр конической спирали, мм; без него (или равный `diameter`) — цилиндрическая."},
    {"create_spiral_3d", "plane", "Плоскость основания: `XOY`, `XOZ`, `YOZ` или имя построенной плоскости."},
    {"create_spiral_3d", "center_x", "Центр основания спирали в осях плоскости `plane`: u, мм."},
    {"create_spiral_3d", "center_y", "Центр основания спирали в осях плоскости `plane`: v, мм."},
    {"create_spiral_3d", "right_hand", "true — правая навивка, false — левая."},
    {"create_spiral_3d", "direction_up", "true — спираль идёт по нормали плоскости (от `XOY` — вверх), false — в обратную сторону."},
    {"create_spiral_3d", "start_angle_deg", "Угол начала первого витка, градусы."},
    {"create_spiral_3d", "name", "Имя спирали в дереве; по нему её берут `path_name` у `sweep_along_path`. Без него — Spiral_D<диаметр>_P<шаг>."},
    {"create_spring_3d", "diameter", "Средний диаметр пружины (по оси проволоки), мм; больше `wire_diameter`. Наружный = средний + `wire_diameter`."},
    {"create_spring_3d", "wire_diameter", "Диаметр проволоки, мм, > 0."},
    {"create_spring_3d", "turns", "Число витков, > 0."},
    {"create_spring_3d", "pitch", "Шаг витков, мм, больше `wire_diameter`; без него — из `height`, иначе 2,5 × `wire_diameter`."},
    {"create_spring_3d", "height", "Высота пружины в свободном состоянии, мм, если `pitch` не задан: шаг = `height` / `turns`."},
    {"create_spring_3d", "top_diameter", "Верхний средний диаметр конической пружины, мм; без него — цилиндрическая."},
    {"create_spring_3d", "right_hand", "true — правая навивка, false — левая."},
    {"create_spring_3d", "center_x", "Мировая X оси пружины, мм."},
    {"create_spring_3d", "center_y", "Мировая Y оси пружины, мм."},
    {"create_spring_3d", "z_base", "Мировая высота низа пружины (опорной поверхности), мм; пружина растёт вверх."},
    {"create_physical_thread_3d", "diameter", "Номинальный диаметр резьбы, мм: диаметр вала для наружной, диаметр отверстия для внутренней (`internal`: true)."},
    {"create_physical_thread_3d", "pitch", "Шаг резьбы, мм, > 0."},
    {"create_physical_thread_3d", "length", "Длина резьбы вдоль Z от `z_start`, мм, > 0."},
    {"create_physical_thread_3d", "internal", "false — наружная резьба на валу, true — внутренняя в отверстии (гайке)."},
    {"create_physical_thread_3d", "profile", "Профиль: «metric_60» (метрическая 60°), «trapezoidal_30» (трапецеидальная 30°) или «square» (прямоугольная)."},
    {"create_physical_thread_3d", "right_hand", "true — правая резьба, false — левая."},
    {"create_physical_thread_3d", "center_x", "Мировая X оси вала или отверстия, мм."},
    {"create_physical_thread_3d", "center_y", "Мировая Y оси вала или отверстия, мм."},
    {"create_physical_thread_3d", "z_start", "Мировая высота начала резьбы, мм; резьба идёт вверх на `length`."},
    {"create_curve_3d", "points", "Точки кривой в мировых координатах: [[x, y, z], ...], мм, не меньше двух; у ломаной четвёртое число [x, y, z, r] — радиус скругления этой вершины."},
    {"create_curve_3d", "curve_type", "«spline» — сплайн через точки, «polyline» — ломаная со скруглениями `bend_radius`."},
    {"create_curve_3d", "closed", "true — замкнуть кривую."},
    {"create_curve_3d", "bend_radius", "Радиус скругления углов ломаной, мм; 0 — острые углы."},
    {"create_curve_3d", "name", "Имя кривой в дереве; по нему её берёт `path_name` у `sweep_along_path`."},
    {"sweep_along_path", "path_name", "Имя траектории: спирали (`create_spiral_3d`), 3D-кривой (`create_curve_3d`) или эскиза."},
    {"sweep_along_path", "cut", "true — вырезать протягиванием, false — добавить тело."},
    {"sweep_along_path", "thin_wall_thickness", "Толщина стенки тонкостенной операции, мм; без неё — сплошное тело."},
    {"loft_sections", "sketch_names", "Имена готовых эскизов сечений по порядку (не меньше двух); или вместо них `sections`."},
    {"loft_sections", "sections", "Сечения в мировых координатах по порядку: [{\"axis\": \"Z\", \"coord\": 0, \"shapes\": [...]}, ...]; `shapes` — примитивы эскиза в осях плоскости, как у `extrude_world_profile`."},
    {"loft_sections", "cut", "true — вырезать по сечениям, false — добавить тело."},
    {"loft_sections", "thin_wall_thickness", "Толщина стенки тонкостенной операции, мм; без неё — сплошное тело."},
    {"loft_sections", "closed_loft", "true — замкнуть тело от последнего сечения к первому."},
    {"create_pipe_3d", "points", "Точки оси трубы в мировых координатах: [[x, y, z], ...], мм, не меньше двух."},
    {"create_pipe_3d", "outer_diameter", "Наружный диаметр трубы или прутка, мм, > 0."},
    {"create_pipe_3d", "wall_thickness", "Толщина стенки трубы, мм, меньше половины `outer_diameter`; 0 — сплошной пруток."},
    {"create_pipe_3d", "bend_radius", "Радиус гиба по оси трубы, мм; 0 — 0,75 × `outer_diameter`."},
    {"create_pipe_3d", "smooth_spline", "true — ось трубы сплайном через точки, false — ломаная со скруглёнными гибами."},
    {"create_assembly", "name", "Наименование сборки; пустое оставляет значение КОМПАС-3D."},
    {"create_assembly", "marking", "Обозначение сборки; пустое оставляет значение КОМПАС-3D."},
    {"create_assembly", "visible", "true — показать окно КОМПАС-3D со сборкой, false — без показа."},
    {"add_assembly_component", "file_path", "Путь к сохранённому файлу детали (.m3d) или сборки (.a3d); деталь сначала сохраните (`save_document`)."},
    {"add_assembly_component", "x", "Мировая X начала координат компонента в сборке, мм."},
    {"add_assembly_component", "y", "Мировая Y начала координат компонента в сборке, мм."},
    {"add_assembly_component", "z", "Мировая Z начала координат компонента в сборке, мм."},
    {"add_assembly_component", "fixed", "true — зафиксировать компонент, false — оставить подвижным; без значения фиксируется только первый компонент."},
    {"add_assembly_component", "external_link", "true — ссылка на файл компонента, false — копия детали внутри сборки."},
    {"list_assembly_components", "include_faces", "true — с гранями каждого компонента (`face_id`, не более 40), нужными для `add_assembly_mate`."},
    {"add_assembly_mate", "mate_type", "Вид сопряжения: «coincidence» (совпадение), «concentric» (соосность), «parallel», «perpendicular», «distance» (расстояние `value`), «angle» (угол `value`), «tangent»; можно по-русски."},
    {"add_assembly_mate", "component1_index", "Индекс первого компонента из `list_assembly_components`; -1 — сама сборка (её плоскости)."},
    {"add_assembly_mate", "component2_index", "Индекс второго компонента из `list_assembly_components`; -1 — сама сборка."},
    {"add_assembly_mate", "face1_id", "Номер грани первого компонента (`face_id` из `list_assembly_components`)."},
    {"add_assembly_mate", "face1_selector", "Грань первого компонента по слову (`top`, `bottom`, `front`, `back`, `left`, `right`, `largest`, `largest_cylinder` ...)."},
    {"add_assembly_mate", "plane1", "Плоскость первого компонента: `XOY`, `XOZ`, `YOZ` или имя его конструктивной плоскости."},
    {"add_assembly_mate", "radius1", "Цилиндрическая грань первого компонента с этим радиусом, мм."},
    {"add_assembly_mate", "face2_id", "Номер грани второго компонента (`face_id` из `list_assembly_components`)."},
    {"add_assembly_mate", "face2_selector", "Грань второго компонента по слову, как `face1_selector`."},
    {"add_assembly_mate", "plane2", "Плоскость второго компонента: `XOY`, `XOZ`, `YOZ` или имя его конструктивной плоскости."},
    {"add_assembly_mate", "radius2", "Цилиндрическая грань второго компонента с этим радиусом, мм."},
    {"add_assembly_mate", "value", "Расстояние, мм («distance») или угол, градусы («angle»); для других видов не нужно."},
    {"add_assembly_mate", "alignment", "Ориентация: «closest» — как ближе к текущему положению, «same» — нормали в одну сторону, «opposite» — навстречу."},
    {"inspect_sdk_interface", "source", "Где искать: «auto» — везде (API7, затем API5 и ksAPI) или один источник SDK: «api7», «api5», «ksapi»."},
};

// What a tool's own text offers that this installation refuses: the host here has no C3D or Parasolid
// writer, so a model that reads only the text would try them and fail.
struct PublishedNote {
  // Both fields are views and own nothing, so a row must point at text that outlives the table,
  // such as a string literal. The order tool, then text matters because the rows are filled by
  // position: two swapped strings would still compile, and the note would then match no tool.
  std::string_view tool, text;
};
// `published_description` adds these after a tool's own text, so the model reads the limits last.
// Adjacent literals join into one string with no line break, which is why the first piece ends in
// a space. The array takes its size from its rows, so another note needs only another row, and
// several rows for one tool are all added in table order. VRML is named here while the
// `export_format` row in the table above lists STEP, STL and IGES, so check both texts when the
// formats change.
constexpr PublishedNote kNotes[] = {
    {"export_model", "Здесь КОМПАС-3D записывает STEP (.step, .stp), STL (.stl), IGES (.igs, .iges) и VRML "
                     "(`export_format`: `VRML`); C3D и X_T в этой установке не записываются — выбирайте STEP."},
};

// Turns an indented block of text into flush-left text in four passes: split into lines with tabs
// expanded, find the smallest indent after the first line, cut that indent, then drop blank lines
// at both ends. The order matters, because the indent can be measured in plain spaces only once
// the tabs are gone. For example, "Text\n    A\n      B\n" becomes "Text\nA\n  B": the margin is
// 4, so B keeps the 2 spaces it had beyond A. Empty input gives an empty string.
std::string cleaned_doc(std::string_view doc) {
  // Holds owned copies and not views into `doc`, since each line is edited in place further down
  // while the caller's text stays as it was.
  std::vector<std::string> lines;
  // The loop has no condition of its own and leaves through the break below. `start` is the offset
  // of the first character not yet taken. Even an empty `doc` goes round once and stores one empty
  // line, and the later uses of `lines[0]` rely on that.
  for (size_t start = 0;;) {
    // `end` is npos when no newline is left, which marks the last line. The search may begin
    // exactly at the end of the text, as it does after a final newline, and then simply finds
    // nothing.
    const size_t end = doc.find('\n', start);
    // The newline itself is left out of the piece, and the last line takes everything that
    // remains. With "a\nbc" the first piece is offset 0, length 1, and the second runs from offset
    // 2 to the end. A `start` equal to the text's length is still valid for substr and gives an
    // empty line.
    std::string line(doc.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Expands each tab to the next multiple of 8, working from the left so that the offset of a
    // later tab already counts the spaces put in before it. A tab at offset 0 becomes 8 spaces;
    // one at offset 3 becomes 8 - 3 = 5 and also ends at column 8. At least one space goes in and
    // no new tab does, so the loop ends. The offset counts bytes, which equals the column within
    // leading whitespace, the part the margin is measured on.
    for (size_t tab; (tab = line.find('\t')) != std::string::npos;) line.replace(tab, 1, 8 - tab % 8, ' ');
    // The line is moved because it is rebuilt on the next round anyway; it must not be read after
    // this point in the loop body.
    lines.push_back(std::move(line));
    // The test stands after the push so that a last line without a newline is kept. Testing before
    // it would lose that line, and would leave `lines` empty for a one-line text.
    if (end == std::string_view::npos) break;
    // Steps over the newline just found. After a closing newline this equals the length of the
    // text, so one more round stores an empty last line, which the trimming of blank ends removes
    // again.
    start = end + 1;
  }
  // npos stands for "no indented text seen yet". Being the largest size_t value, it gives way to
  // the first real indent in the std::min below, and it stays npos when no line after the first
  // has any text.
  size_t margin = std::string::npos;
  // Starts at 1 because the first line of such text often sits right after the opening quote with
  // no indent. Counting it would bring the margin down to 0 and leave all the other lines
  // indented.
  for (size_t i = 1; i < lines.size(); ++i) {
    // Only spaces have to be looked for here, as the tabs were expanded while splitting. The
    // position of the first other character is the width of the indent, and npos means the line is
    // empty or all spaces.
    const size_t indent = lines[i].find_first_not_of(' ');
    // Blank lines have no say in the margin; an empty line between two paragraphs would otherwise
    // pull it to 0. With indents of 4, none and 6 the result is 4. A line that starts at column 0
    // does bring the margin to 0, and then nothing is cut from the lines after the first.
    if (indent != std::string::npos) margin = std::min(margin, indent);
  }
  // The first line loses all its leading spaces, whatever the margin is, since it took no part in
  // finding it. If it holds nothing but spaces, the whole line is erased, and it then counts as
  // blank when the ends are trimmed. Indexing 0 is valid because the split always stores at least
  // one line.
  lines[0].erase(0, lines[0].find_first_not_of(' ') == std::string::npos ? lines[0].size()
                                                                          : lines[0].find_first_not_of(' '));
  // Again from 1: the first line has already been stripped on its own terms, and cutting the
  // margin from it as well would eat into its text.
  for (size_t i = 1; i < lines.size(); ++i) {
    // The clamp matters for lines shorter than the margin: with a margin of 4, a line of 2 spaces
    // loses just those 2. A line with text has at least the margin's worth of spaces in front, so
    // no visible character is cut. If the margin is still npos, every line here is blank and is
    // emptied completely. A blank line longer than the margin keeps its extra spaces, as do spaces
    // at the end of a line.
    lines[i].erase(0, std::min(margin, lines[i].size()));
  }
  // An empty line and a line of spaces both count as blank. Testing for spaces alone is enough for
  // tabs too, since none are left by now.
  auto blank = [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; };
  // The lines to keep are the half-open range from `first` up to but not including `last`. The two
  // loops below narrow it from each end, so blank lines between paragraphs stay. Their bounds
  // checks come before the indexing: when all lines are blank, `first` runs up to `last` and stops
  // there instead of reading past the end, and the range is empty.
  size_t first = 0, last = lines.size();
  while (first < last && blank(lines[first])) ++first;
  while (last > first && blank(lines[last - 1])) --last;
  // Stays empty when the range is empty, and `published_description` depends on this to tell
  // whether a note needs a newline in front of it.
  std::string out;
  for (size_t i = first; i < last; ++i) out += (i > first ? "\n" : "") + lines[i];
  return out;
}

}  // namespace

// Hands out the table itself by reference, without a copy. It lives as long as the program and is
// const, so callers may keep references to its rows. The vector is filled during static
// initialization, so code in another source file must not call this from the initializer of its
// own global, where the table may not be built yet. `describe_parameters` reads the same table
// directly, so both give the same rows.
const std::vector<ParamDescription>& parameter_descriptions() { return kDescriptions; }

// Builds the description shown for a tool from its own text and the notes that match its name.
// `doc` may be indented or empty. A tool without a note gets just the tidied text, and the result
// is a new string that doesn't depend on the lifetime of either argument.
std::string published_description(std::string_view tool, std::string_view doc) {
  // Cleaning has to come before the notes are added. A note would join as a further line with no
  // indent, which would set the margin to 0 and leave the tool's own lines indented.
  std::string out = cleaned_doc(doc);
  // Goes through all the notes without stopping at a match, so one tool may have several, each on
  // its own line.
  for (const auto& note : kNotes) {
    // The newline only separates: with an empty `out` the note becomes the whole text and doesn't
    // start with a blank line. The note is made a std::string first because a C string and a
    // string_view can't be joined with + before C++26.
    if (note.tool == tool) out += (out.empty() ? "" : "\n") + std::string(note.text);
  }
  return out;
}

// Writes the table's texts into a tool's input schema in place. `tool` must be spelled as in the
// rows, otherwise only the shared rows apply. Just the direct members of `properties` are visited,
// not the schemas nested inside them, so the keys within a list such as `sections` are explained
// in the text of that parameter's own row. Running it twice on one schema gives the same result as
// running it once.
void describe_parameters(std::string_view tool, nlohmann::ordered_json& schema) {
  // `find` only looks, while indexing with [] would add an empty `properties` entry to a schema
  // that has none. On a JSON value that isn't an object it returns the end iterator, so such a
  // schema also leaves through the check below.
  auto props = schema.find("properties");
  // A tool without parameters may have no `properties` at all; its schema is then left exactly as
  // it came.
  if (props == schema.end()) return;
  // `prop` refers to the value inside `schema`, so writing to it changes the caller's object. The
  // loop adds keys only inside a property and never to `properties` itself. Keep it that way:
  // ordered_json stores its members in a vector, and adding one during the walk could invalidate
  // the iteration.
  for (auto& [name, prop] : props->items()) {
    // Starts again at null for each property, so a match for one parameter can't carry over to the
    // next. It points into the constant table, whose rows don't move, and null after the scan
    // means that no row fits.
    const ParamDescription* found = nullptr;
    // The scan can't stop at the first row with the right name, because a shared row may come
    // before the tool's own. It runs to the end unless a row for this very tool turns up.
    for (const auto& row : kDescriptions) {
      // The whole name must match, case included. `depth` doesn't pick up the row for `depth2`,
      // and parameters that differ only by a suffix need a row each.
      if (row.parameter != name) continue;
      // The tool's own row replaces a shared one found earlier and ends the search. For
      // `export_model` and `output_path`, the shared row is remembered first, then the tool's row
      // about the export format overwrites it. If a tool had two rows for one parameter, the
      // earlier would be used.
      if (row.tool == tool) {
        found = &row;
        break;
      }
      // Remembers the first shared row and goes on looking for a more specific one. The test on
      // `found` keeps a later shared row with the same name from replacing it.
      if (row.tool.empty() && !found) found = &row;
    }
    // A matching row replaces a description already in the schema; without one, whatever the
    // property had stays. The property has to be a JSON object, or null, which becomes an object;
    // on other types nlohmann's [] with a key throws. In ordered_json a new `description` goes
    // after the property's existing keys, while an existing one keeps its place. The text is
    // copied, so the schema holds no pointer into the table.
    if (found) prop["description"] = std::string(found->text);
  }
}

}  // namespace orvela::server
