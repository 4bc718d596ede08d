// SPDX-License-Identifier: MIT
// Declarations of the part-modelling core. Parameter names are an interface: the agent, the tool server
// and the other modules pass arguments by these keywords.
#include "partwright/catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

// The result points to a string literal, so it stays valid for the life of the program and must
// not be freed. Adjacent literals are joined without a separator: a list item ends only where its
// piece ends in \n, which is why the model analysis item can run over two pieces. The same text
// stands as kModuleDoc in bind.cpp, and that constant is what m.doc() receives there, so a change
// to the wording has to be made in both.
const char* module_doc() {
  return "Ядро 3D-моделирования деталей (.m3d) в САПР КОМПАС-3D:\n"
         "- документы: создание, открытие, сохранение, список открытых документов;\n"
         "- конструктивные плоскости: базовые XOY, XOZ, YOZ, смещённые и наклонные плоскости;\n"
         "- 2D-эскизы;\n"
         "- твердотельные операции: выдавливание, вырезание выдавливанием, вращение, вырезание вращением;\n"
         "- локальные и конструктивные элементы: фаски, скругления, отверстия, косметическая резьба, оболочка;\n"
         "- массивы и копии: круговой, линейный или сеточный массив, зеркальное отражение;\n"
         "- анализ модели: дерево построения, топология граней и рёбер, переменные, габаритный бокс, "
         "массо-центровочные характеристики, материал и плотность;\n"
         "- экспорт в STEP, STL, IGES и C3D и PNG-превью для визуальной самопроверки ассистента.";
}

// An entry holds the Python name, the parameters, the return type as text and the docstring, where
// std::nullopt means none. A parameter's third value is its default, with nullptr for None; a
// parameter without one must be passed, so the required ones come first. Type texts are more than
// documentation: tool_numbers_check parses them to find the float parameters of a declaration it
// is given. Some entries, such as _resolve_axis_entity and _has_solid_body, repeat declarations
// that stand beside their implementations and are the ones bind.cpp defines, so the two copies
// have to change together.
const std::vector<ToolDecl>& core_decls() {
  // The table is built on the first call, once even with several threads, so static initialisers
  // in other files can use it whatever order they run in. Entries keep the order in which bind.cpp
  // defines the functions. The two alignment texts look alike but differ for max: with the
  // reference [0..100], offset 5 and size 20, a span starts at 100 - 20 + 5 = 85 for max and at
  // 100 - 20 - 5 = 75 for from_max, while a point lands on 100 - 5 = 95 for both words.
  static const std::vector<ToolDecl> decls{
      {"_doc_key", {{"doc7", "Any"}}, "str", "Устойчивый строковый ключ активного документа КОМПАС-3D."},
      {"_clear_doc_layout", {{"doc7", "Any"}}, "None", std::nullopt},
      {"_record_feature_bounds",
       {{"doc7", "Any"}, {"op_name", "str"}, {"x0", "float"}, {"x1", "float"}, {"y0", "float"}, {"y1", "float"},
        {"z0", "float"}, {"z1", "float"}, {"kind", "str"}, {"cut", "bool", false}},
       "dict[str, Any]", std::nullopt},
      {"_get_bodies_count", {{"session", "KompasSession"}, {"doc7", "Any"}}, "int",
       "Безопасно возвращает количество отдельных твёрдых тел в детали (1 = цельное тело, >1 = есть оторванные "
       "куски)."},
      {"_get_solid_volume_mm3", {{"part5", "Any"}}, "float",
       "Быстро вычисляет объём твёрдого тела детали в мм³ (0.0 если тело пустое)."},
      {"_resolve_ref_bounds", {{"session", "KompasSession"}, {"ref", "Optional[str]", nullptr}},
       "tuple[dict[str, Any], str]",
       "Возвращает мировой бокс `{x0, x1, y0, y1, z0, z1, cx, cy, cz, dx, dy, dz}` опорного элемента:\n"
       "- ref = None, '', 'model', 'part', 'body', 'all', 'деталь', 'модель' -> габарит всей детали;\n"
       "- иначе имя ранее построенного элемента из реестра координат (точное имя или его часть).\n"
       "Возвращает пару (бокс, метка)."},
      {"_compute_aligned_span",
       {{"ref_min", "float"}, {"ref_max", "float"}, {"size", "float"}, {"align", "str"}, {"offset", "float", 0.0}},
       "float",
       "Вычисляет начальную координату `start` отрезка `[start .. start + size]` относительно опорного "
       "`[ref_min .. ref_max]`:\n"
       "- center/middle/mid: по центру опорного отрезка, плюс offset;\n"
       "- min/left/front/bottom/from_min/inset_min: от ref_min внутрь на offset;\n"
       "- max/right/back/top: вплотную к ref_max, плюс offset;\n"
       "- from_max/inset_max/from_top/from_back/from_right: от ref_max внутрь на offset;\n"
       "- after/on_top/above/outside_max/next_to_max: снаружи за ref_max, плюс offset;\n"
       "- before/under/below/outside_min/next_to_min: снаружи перед ref_min, с зазором offset;\n"
       "- abs/world/absolute: абсолютная мировая координата offset."},
      {"_compute_aligned_point",
       {{"ref_min", "float"}, {"ref_max", "float"}, {"align", "str"}, {"offset", "float", 0.0}}, "float",
       "Вычисляет мировую координату ТОЧКИ (например, центра цилиндра/отверстия) относительно "
       "`[ref_min .. ref_max]`:\n"
       "- center/middle/mid: середина опорного отрезка плюс offset;\n"
       "- min/from_min/left/front/bottom: ref_min + offset;\n"
       "- max/from_max/right/back/top: ref_max - offset;\n"
       "- after/on_top/above/outside_max: ref_max + offset (снаружи);\n"
       "- before/under/below/outside_min: ref_min - offset (снаружи);\n"
       "- abs/world/absolute: абсолютная мировая координата offset."},
      {"_estimate_shapes_world_bbox",
       {{"plane_axis", "str"}, {"plane_coord", "float"}, {"shapes", "list[dict[str, Any]]"}, {"extent", "float"},
        {"symmetric", "bool", false}},
       "tuple[float, float, float, float, float, float]",
       "Оценивает мировой бокс `[x0, x1, y0, y1, z0, z1]` набора 2D-фигур до преобразования в плоскость КОМПАС."},
      {"list_feature_layout", {{"session", "KompasSession"}}, "dict[str, Any]",
       "Возвращает пространственную карту всех построенных элементов активной детали:\n"
       "точные мировые интервалы `X=[x0..x1]`, `Y=[y0..y1]`, `Z=[z0..z1]`, центры,\n"
       "общее количество твёрдых тел (`bodies_count`) и габариты модели."},
      {"reset_part", {{"session", "KompasSession"}}, "dict[str, Any]",
       "Чисто очищает текущую открытую 3D-деталь (удаляет все операции, эскизы и смещённые плоскости\n"
       "и сбрасывает реестр координат), сохраняя имя и материал детали, чтобы перестроить модель с нуля без "
       "мусора в дереве!"},
      {"_resolve_base_plane_entity",
       {{"session", "KompasSession"}, {"part5", "Any"}, {"plane", "str", "XOY"}, {"face_id", "Optional[int]", nullptr},
        {"face_selector", "Optional[str]", nullptr}},
       "tuple[Any, str]",
       "Находит базовую плоскость (XOY, XOZ, YOZ), созданную смещённую/наклонную плоскость по имени,\n"
       "плоскую грань по face_id / face_selector или по словам FACE_TOP / FACE_BOTTOM.\n"
       "Возвращает пару (entity, label)."},
      {"_resolve_axis_entity",
       {{"session", "KompasSession"}, {"part5", "Any"}, {"axis", "str", "OZ"},
        {"cylinder_face_id", "Optional[int]", nullptr}},
       "tuple[Any, str]",
       "Возвращает ось для кругового массива или наклонной плоскости:\n"
       "- базовые оси OX/X, OY/Y, OZ/Z;\n"
       "- ось модели по имени;\n"
       "- ось цилиндрической или конической грани по cylinder_face_id.\n"
       "Возвращает пару (entity, label)."},
      {"_has_solid_body", {{"session", "KompasSession"}, {"part5", "Any"}}, "bool",
       "Проверяет, есть ли уже базовое твёрдое тело в детали."},
      {"_normalize_cad_name", {{"raw", "str"}}, "str",
       "Нормализует имена элементов дерева (например 'Sketch_3', 'Эскиз:3', 'Эскиз 3' -> 'sketch:3')."},
      {"_find_sketch_entity",
       {{"session", "KompasSession"}, {"part5", "Any"}, {"sketch_name", "Optional[str]", nullptr}}, "Any",
       "Находит эскиз по имени (включая 'Sketch_N' <-> 'Эскиз:N') или возвращает последний созданный эскиз."},
      {"_find_operations_by_names",
       {{"session", "KompasSession"}, {"part5", "Any"}, {"operation_names", "Optional[list[str]]", nullptr}},
       "list[Any]",
       "Находит операции для массивов/зеркала (по списку имён или последнюю выполненную операцию)."},
      {"get_kompas_status", {{"session", "KompasSession"}}, "dict[str, Any]",
       "Возвращает состояние подключения к КОМПАС-3D и список открытых документов."},
      {"create_part",
       {{"session", "KompasSession"}, {"name", "str", "Деталь"}, {"marking", "str", ""},
        {"material", "Optional[str]", nullptr}, {"density_g_cm3", "Optional[float]", nullptr},
        {"visible", "bool", true}},
       "dict[str, Any]", "Создаёт новый 3D-документ детали (.m3d)."},
      {"open_document", {{"session", "KompasSession"}, {"file_path", "str"}, {"visible", "bool", true}},
       "dict[str, Any]", "Открывает существующий файл КОМПАС-3D (.m3d, .a3d, .cdw, .frw, .dxf, .step, .stl)."},
      {"save_document", {{"session", "KompasSession"}, {"file_path", "Optional[str]", nullptr}}, "dict[str, Any]",
       "Сохраняет активный документ КОМПАС-3D."},
      {"close_document", {{"session", "KompasSession"}, {"save_changes", "bool", false}}, "dict[str, Any]",
       "Безопасно закрывает активный документ КОМПАС-3D с предварительной очисткой COM-ссылок."},
      {"create_offset_plane",
       {{"session", "KompasSession"}, {"offset", "float"}, {"base_plane", "str", "XOY"}, {"direction", "bool", true},
        {"name", "Optional[str]", nullptr}, {"face_id", "Optional[int]", nullptr},
        {"face_selector", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Создаёт (или переиспользует существующую) смещённую конструктивную плоскость параллельно базовой "
       "плоскости или плоской грани."},
      {"create_angled_plane",
       {{"session", "KompasSession"}, {"angle_deg", "float"}, {"base_plane", "str", "XOY"}, {"axis", "str", "OX"},
        {"name", "Optional[str]", nullptr}},
       "dict[str, Any]", "Создаёт наклонную плоскость под углом к базовой плоскости вокруг выбранной оси."},
  };
  // Callers get the table itself, not a copy. It is const and never grows after it is built, so
  // references to its entries stay valid until the program ends.
  return decls;
}

// Kept apart from core_decls but searched together with it by core_decl, so a declaration added
// here is found by name without further wiring. The None default of part5 is a working value:
// get_bounding_box then takes the part from the session's get_top_part.
const std::vector<ToolDecl>& inspection_decls() {
  static const std::vector<ToolDecl> decls{
      {"get_bounding_box", {{"session", "KompasSession"}, {"part5", "Any", nullptr}}, "dict[str, Any]",
       "Возвращает габаритный параллелепипед 3D-модели (мм). Отсекает мусорные значения 1e+300 для пустой детали."},
  };
  return decls;
}

// Finds a declaration by its Python name. The reference returned points into one of the static
// tables, so the caller may keep it but does not own it.
const ToolDecl& core_decl(std::string_view name) {
  // The braced list holds the addresses of the tables, which avoids copying them; a reference into
  // a copy would dangle after the return. Both functions run before the search begins, so the
  // first lookup builds both tables. The core table is searched first, and a name present in both
  // would resolve to its core entry.
  for (const auto* decls : {&core_decls(), &inspection_decls()}) {
    for (const auto& d : *decls) {
      // The match is exact, with case and the leading underscore included: "_doc_key" is found,
      // "doc_key" is not.
      if (d.name == name) return d;
    }
  }
  // A reference return has no value for "not found", so an unknown name has to throw. The name
  // goes into the message to show which lookup failed, and is copied into a std::string because a
  // string_view cannot be joined to a literal with +.
  throw std::logic_error("the part-modelling module declares no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
