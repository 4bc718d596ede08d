// SPDX-License-Identifier: MIT
// The functions of the model inspection (mass, material, variables, tree, documents, snapshot) in
// orvela.partwright: their declarations (names, keywords, defaults, the texts the language model reads)
// and the module entries made from them.
#include "partwright/inspect/inspect_tools.h"

#include "partwright/inspect/inspect_host.h"

namespace orvela::partwright {

namespace {

// Declares the seven model-inspection tools and binds each declaration to the host function that
// carries it out. The constants hold what a caller sees: the name, the parameters with their
// defaults, and the description; define_inspect_tools then hands each one to the module with its
// function. Parameters stand in the order of the function's arguments, and since those are all
// py::handle, a swapped pair would still compile.
const ToolDecl kGetMassProperties{
    "get_mass_properties", {{"session", "KompasSession"}}, "dict[str, Any]",
    "Вычисляет массо-центровочные характеристики (масса в кг и г, объём в мм³, площадь в мм², центр масс в мм)."};

// Leaving out part_name or marking keeps the part's own; an empty part_name does too, but an empty
// marking is written.
const ToolDecl kSetMaterial{
    "set_material",
    {{"session", "KompasSession"}, {"material_name", "str"}, {"density_g_cm3", "float"},
     {"part_name", "Optional[str]", nullptr}, {"marking", "Optional[str]", nullptr}},
    "dict[str, Any]", "Задаёт материал, плотность (г/см³), наименование и обозначение детали."};

const ToolDecl kListVariables{
    "list_variables", {{"session", "KompasSession"}, {"include_feature_vars", "bool", true}}, "dict[str, Any]",
    "Читает все внешние переменные и параметрические переменные операций/эскизов активной модели."};

// value and expression are each optional, yet set_variable raises ValueError when both are None.
// With both given for an existing variable, the expression is written and value is only checked.
const ToolDecl kSetVariable{
    "set_variable",
    {{"session", "KompasSession"}, {"name", "str"}, {"value", "Optional[float]", nullptr},
     {"expression", "Optional[str]", nullptr}, {"scope", "Optional[str]", nullptr},
     {"create_if_missing", "bool", false}, {"note", "Optional[str]", nullptr}},
    "dict[str, Any]",
    "\n"
    "    Изменяет значение или формулу параметрической переменной модели (либо создаёт новую внешнюю переменную)\n"
    "    и перестраивает 3D-модель.\n"
    "    "};

// With include_topology, at most 60 faces and 80 edges are described: 200 faces give faces_count
// 200 and 60 records.
const ToolDecl kInspectModelTree{
    "inspect_model_tree", {{"session", "KompasSession"}, {"include_topology", "bool", true}}, "dict[str, Any]",
    "Возвращает полное дерево построения активной 3D-модели: операции, эскизы, переменные,\n"
    "компоненты сборки, габариты и (опционально) сводку по граням и рёбрам."};

const ToolDecl kActivateDocument{
    "activate_document", {{"session", "KompasSession"}, {"name_or_index", "Union[str, int]"}}, "dict[str, Any]",
    "Переключает активную вкладку документа в КОМПАС-3D по индексу (0, 1, ...) или имени файла."};

const ToolDecl kGetActiveDocumentSnapshot{
    "get_active_document_snapshot", {{"session", "KompasSession"}}, "dict[str, Any]",
    "Быстрый снимок контекста текущего открытого документа КОМПАС-3D для ИИ-агента,\n"
    "чтобы ИИ видел открытую пользователем модель и редактировал её на месте."};

}  // namespace

// The calls run in module order, so a new tool's place here is its place there.
void define_inspect_tools(orvela::pytool::ToolModule& tools) {
  tools.define(kGetMassProperties, get_mass_properties);
  tools.define(kSetMaterial, set_material);
  tools.define(kListVariables, list_variables);
  tools.define(kSetVariable, set_variable);
  tools.define(kInspectModelTree, inspect_model_tree);
  tools.define(kActivateDocument, activate_document);
  tools.define(kGetActiveDocumentSnapshot, get_active_document_snapshot);
}

}  // namespace orvela::partwright
