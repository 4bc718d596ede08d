// SPDX-License-Identifier: MIT
// orvela.matebench: the assembly tools. Each public tool is declared once here (its Python function,
// text and input schema come from the declaration); the neighbours the tools use are bound as module
// attributes when the module loads, and a name that cannot be bound fails the import.
#include <pybind11/pybind11.h>

#include "tooling/py_errors.h"
#include "tooling/pytool.h"
#include "matebench/assembly_tools.h"

namespace py = pybind11;
namespace mb = orvela::matebench;
using orvela::ToolDecl;

namespace {

// Declares the Python face of the assembly tools and fills the module when it is imported. Each
// declaration pairs a tool name with its parameters, defaults, return annotation and optional
// text, and the module body ties it to a C++ function whose parameters stand in the same order.
// Loading first registers the error map, then imports the neighbouring modules and copies their
// functions onto this one, hands the module to the C++ side, and last defines the tools. A changed
// default or parameter must therefore be matched in the C++ function.
const ToolDecl kCreateAssemblyDecl{
    "create_assembly",
    {{"session", "KompasSession"}, {"name", "str", "Сборка"}, {"marking", "str", ""}, {"visible", "bool", true}},
    "dict[str, Any]",
    "Создаёт новый документ сборки (.a3d) и делает его активным; name и marking — наименование и обозначение "
    "сборки (пустые оставляют значения КОМПАС-3D)."};

// The null default of fixed reaches the C++ code as None, which is what selects the rule for the
// first component; a default of false would switch that rule off.
const ToolDecl kAddAssemblyComponentDecl{
    "add_assembly_component",
    {{"session", "KompasSession"},
     {"file_path", "str"},
     {"x", "float", 0.0},
     {"y", "float", 0.0},
     {"z", "float", 0.0},
     {"fixed", "Optional[bool]", nullptr},
     {"external_link", "bool", true}},
    "dict[str, Any]",
    "Вставляет в активную сборку компонент из файла детали (.m3d) или сборки (.a3d) с началом координат в "
    "точке (x, y, z), мм. fixed не задан — фиксируется только первый компонент сборки; external_link=False "
    "хранит деталь в сборке вместо ссылки на файл."};

// The 40 in this text repeats the slice bound in list_assembly_components, so the two have to
// change together.
const ToolDecl kListAssemblyComponentsDecl{
    "list_assembly_components",
    {{"session", "KompasSession"}, {"include_faces", "bool", true}},
    "dict[str, Any]",
    "Перечисляет компоненты активной сборки (индекс, имя, обозначение, файл, фиксация, начало координат, "
    "габарит, по запросу — грани, не более 40 на компонент) и её сопряжения."};

// Declared without a description. The last four parameters are alternative ways to pick a face or
// plane, and a non-empty plane wins over the other three.
const ToolDecl kResolveMateEntityDecl{
    "_resolve_mate_entity",
    {{"session", "KompasSession"},
     {"doc5", "Any"},
     {"component_index", "int"},
     {"face_id", "Optional[int]", nullptr},
     {"face_selector", "Optional[str]", nullptr},
     {"plane", "Optional[str]", nullptr},
     {"radius", "Optional[float]", nullptr}},
    "tuple[Any, str]",
    std::nullopt};

// The default "closest" is not a word the alignment parser looks for: it falls through to code 0,
// as any unknown word does.
const ToolDecl kAddAssemblyMateDecl{
    "add_assembly_mate",
    {{"session", "KompasSession"},
     {"mate_type", "str"},
     {"component1_index", "int"},
     {"component2_index", "int"},
     {"face1_id", "Optional[int]", nullptr},
     {"face1_selector", "Optional[str]", nullptr},
     {"plane1", "Optional[str]", nullptr},
     {"radius1", "Optional[float]", nullptr},
     {"face2_id", "Optional[int]", nullptr},
     {"face2_selector", "Optional[str]", nullptr},
     {"plane2", "Optional[str]", nullptr},
     {"radius2", "Optional[float]", nullptr},
     {"value", "float", 0.0},
     {"alignment", "str", "closest"}},
    "dict[str, Any]",
    "Накладывает сопряжение между гранями или плоскостями двух компонентов активной сборки (индекс -1 — "
    "сама сборка). mate_type: coincidence, concentric, parallel, perpendicular, distance, angle, tangent (или "
    "по-русски); грань — face_id, face_selector или radius, плоскость — plane (XOY, XOZ, YOZ или имя "
    "конструктивной плоскости); value — расстояние, мм, или угол, градусы; alignment: closest, same, "
    "opposite."};

}  // namespace

PYBIND11_MODULE(matebench, m) {
  orvela::pytool::register_error_map();
  m.doc() = "Сборки КОМПАС-3D: документы сборок, компоненты, их перечень и сопряжения.";
  py::module_ hostlink = py::module_::import("orvela.hostlink");
  py::module_ partwright = py::module_::import("orvela.partwright");
  py::module_ topology = py::module_::import("orvela.topology");
  m.attr("KompasSession") = hostlink.attr("KompasSession");
  // These names must stay as they are, because the C++ code looks the neighbours up by the same
  // strings. Replacing an attribute later changes what the next call uses.
  m.attr("_resolve_base_plane_entity") = partwright.attr("_resolve_base_plane_entity");
  m.attr("get_bounding_box") = partwright.attr("get_bounding_box");
  m.attr("select_faces") = topology.attr("select_faces");
  m.attr("collect_faces") = topology.attr("collect_faces");
  // Passes another reference to the same module object, so attributes set after this point are
  // visible to the C++ side too.
  mb::set_module(m);

  // Bound with a plain def instead of a tool declaration. The listing calls the C++ function
  // directly, so rebinding this attribute does not affect it.
  m.def("_origin_from_answer", &mb::origin_from_answer, py::arg("answer"));

  orvela::pytool::ToolModule tools(m);
  tools.annotation_name("KompasSession", hostlink.attr("KompasSession"));
  tools.define(kCreateAssemblyDecl, &mb::create_assembly);
  tools.define(kAddAssemblyComponentDecl, &mb::add_assembly_component);
  tools.define(kListAssemblyComponentsDecl, &mb::list_assembly_components);
  // add_assembly_mate likewise calls the C++ resolver directly and not through this attribute.
  tools.define(kResolveMateEntityDecl, &mb::resolve_mate_entity);
  tools.define(kAddAssemblyMateDecl, &mb::add_assembly_mate);
}
