// SPDX-License-Identifier: MIT
// The one table of parameter descriptions. A row names its tool, or none for a parameter that means the
// same in every tool; the first row that fits wins.
#include "descriptions.h"

#include <algorithm>

namespace orvela::server {

namespace {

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
};

// What a tool's own text offers that this installation refuses: the host here has no C3D or Parasolid
// writer, so a model that reads only the text would try them and fail.
struct PublishedNote {
  std::string_view tool, text;
};
constexpr PublishedNote kNotes[] = {
    {"export_model", "Здесь КОМПАС-3D записывает STEP (.step, .stp), STL (.stl), IGES (.igs, .iges) и VRML "
                     "(`export_format`: VRML); C3D и X_T в этой установке не записываются — выбирайте STEP."},
};

std::string cleaned_doc(std::string_view doc) {
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = doc.find('\n', start);
    std::string line(doc.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    for (size_t tab; (tab = line.find('\t')) != std::string::npos;) line.replace(tab, 1, 8 - tab % 8, ' ');
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  size_t margin = std::string::npos;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t indent = lines[i].find_first_not_of(' ');
    if (indent != std::string::npos) margin = std::min(margin, indent);
  }
  lines[0].erase(0, lines[0].find_first_not_of(' ') == std::string::npos ? lines[0].size()
                                                                          : lines[0].find_first_not_of(' '));
  for (size_t i = 1; i < lines.size(); ++i) {
    lines[i].erase(0, std::min(margin, lines[i].size()));
  }
  auto blank = [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; };
  size_t first = 0, last = lines.size();
  while (first < last && blank(lines[first])) ++first;
  while (last > first && blank(lines[last - 1])) --last;
  std::string out;
  for (size_t i = first; i < last; ++i) out += (i > first ? "\n" : "") + lines[i];
  return out;
}

}  // namespace

const std::vector<ParamDescription>& parameter_descriptions() { return kDescriptions; }

std::string published_description(std::string_view tool, std::string_view doc) {
  std::string out = cleaned_doc(doc);
  for (const auto& note : kNotes) {
    if (note.tool == tool) out += (out.empty() ? "" : "\n") + std::string(note.text);
  }
  return out;
}

void describe_parameters(std::string_view tool, nlohmann::ordered_json& schema) {
  auto props = schema.find("properties");
  if (props == schema.end()) return;
  for (auto& [name, prop] : props->items()) {
    const ParamDescription* found = nullptr;
    for (const auto& row : kDescriptions) {
      if (row.parameter != name) continue;
      if (row.tool == tool) {
        found = &row;
        break;
      }
      if (row.tool.empty() && !found) found = &row;
    }
    if (found) prop["description"] = std::string(found->text);
  }
}

}  // namespace orvela::server
