// SPDX-License-Identifier: MIT
// Module orvela.partwright: the part-modelling tools. Loading it shows the module's two state
// dictionaries and defines its functions, in module order, each from the declaration beside its
// implementation. Arguments arrive exactly as the caller passed them; each function converts what it
// computes with, the way the same Python code would (float() for offsets and shape fields, truth values
// for flags).
#include <pybind11/pybind11.h>

#include "partwright/argument_checks.h"
#include "partwright/editing/editing_host.h"
#include "partwright/export/export_tools.h"
#include "partwright/export/previews.h"
#include "partwright/export/quad_view.h"
#include "partwright/holes/holes_host.h"
#include "partwright/host_access.h"
#include "partwright/inspect/inspect_host.h"
#include "partwright/local/local_features.h"
#include "partwright/module_state.h"
#include "partwright/patterns/pattern_host.h"
#include "partwright/sketch/sketch_host.h"
#include "partwright/tools.h"
#include "partwright/world/world_host.h"
#include "tooling/pytool.h"

namespace py = pybind11;
using namespace orvela;
using namespace orvela::partwright;

namespace {

const char* const kModuleDoc =
    "Ядро 3D-моделирования деталей (.m3d) в САПР КОМПАС-3D:\n"
    "- документы: создание, открытие, сохранение, список открытых документов;\n"
    "- конструктивные плоскости: базовые XOY, XOZ, YOZ, смещённые и наклонные плоскости;\n"
    "- 2D-эскизы;\n"
    "- твердотельные операции: выдавливание, вырезание выдавливанием, вращение, вырезание вращением;\n"
    "- локальные и конструктивные элементы: фаски, скругления, отверстия, косметическая резьба, оболочка;\n"
    "- массивы и копии: круговой, линейный или сеточный массив, зеркальное отражение;\n"
    "- анализ модели: дерево построения, топология граней и рёбер, переменные, габаритный бокс, "
    "массо-центровочные характеристики, материал и плотность;\n"
    "- экспорт в STEP, STL, IGES и C3D и PNG-превью для визуальной самопроверки ассистента.";

}  // namespace

PYBIND11_MODULE(partwright, m) {
  m.doc() = kModuleDoc;
  m.attr("_FEATURE_LAYOUT_REGISTRY") = feature_layout_registry();
  m.attr("_SKETCH_CONTOUR_WARNINGS") = sketch_contour_warnings();

  pytool::ToolModule tools(m);
  tools.annotation_name("KompasSession", py::module_::import("orvela.hostlink").attr("KompasSession"));

  // `topology` is a sibling the tools call for faces; the module cannot work without it, so it is
  // imported now and a missing one fails the import of this module.
  topology_module();

  // Module order: the part-modelling core, the sketches and solid features, the builders, then the
  // model inspection, editing and export. The building tools check their numbers first
  // (argument_checks.h).
  tools.define(kDocKeyDecl, doc_key);
  tools.define(kClearDocLayoutDecl, clear_doc_layout);
  tools.define(kRecordFeatureBoundsDecl, record_feature_bounds);
  tools.define(kGetBodiesCountDecl, get_bodies_count);
  tools.define(kGetSolidVolumeMm3Decl, get_solid_volume_mm3);
  tools.define(kResolveRefBoundsDecl, resolve_ref_bounds);
  tools.define(kComputeAlignedSpanDecl, compute_aligned_span);
  tools.define(kComputeAlignedPointDecl, compute_aligned_point);
  tools.define(kEstimateShapesWorldBboxDecl, estimate_shapes_world_bbox);
  tools.define(kListFeatureLayoutDecl, list_feature_layout);
  tools.define(kResetPartDecl, reset_part);
  tools.define(kResolveBasePlaneEntityDecl, resolve_base_plane_entity);
  tools.define(kResolveAxisEntityDecl, resolve_axis_entity);
  tools.define(kHasSolidBodyDecl, has_solid_body);
  tools.define(kNormalizeCadNameDecl, normalize_cad_name_py);
  tools.define(kFindSketchEntityDecl, find_sketch_entity);
  tools.define(kFindOperationsByNamesDecl, find_operations_by_names);
  tools.define(kGetKompasStatusDecl, get_kompas_status);
  tools.define(kCreatePartDecl, create_part);
  tools.define(kOpenDocumentDecl, open_document);
  tools.define(kSaveDocumentDecl, save_document);
  tools.define(kCloseDocumentDecl, close_document);
  tools.define(kCreateOffsetPlaneDecl, create_offset_plane);
  tools.define(kCreateAngledPlaneDecl, create_angled_plane);
  // Sketches and the solid features made from them.
  tools.define(kDrawShapeInSketchDecl, draw_shape_in_sketch);
  tools.define(kArcCenterTo3ptsDecl, arc_center_to_3pts_py);
  tools.define(kSnapAndValidateSketchShapesDecl, snap_and_validate_sketch_shapes);
  tools.define(kCreateSketchDecl, create_sketch, tool_numbers_check());
  tools.define(kParseDirectionDecl, parse_direction);
  tools.define(kExtrudeSketchDecl, extrude_sketch, tool_numbers_check({"depth"}));
  tools.define(kCutExtrudeSketchDecl, cut_extrude_sketch, tool_numbers_check());
  tools.define(kRevolveSketchDecl, revolve_sketch, tool_numbers_check({"angle_deg"}));
  // Local features: fillet, chamfer, shell.
  tools.define(kApplyFilletDecl, apply_fillet, tool_numbers_check({"radius"}));
  tools.define(kApplyChamferDecl, apply_chamfer, tool_numbers_check({"distance1"}));
  tools.define(kApplyShellDecl, apply_shell, tool_numbers_check({"thickness"}));
  // Threads and holes.
  tools.define(kAddThreadDecl, add_thread, tool_numbers_check());
  tools.define(kCreateHoleDecl, create_hole, tool_numbers_check());
  // Patterns and mirrors.
  tools.define(kCircularPatternDecl, circular_pattern, tool_numbers_check());
  tools.define(kLinearPatternDecl, linear_pattern, tool_numbers_check());
  tools.define(kMirrorOperationsDecl, mirror_operations, tool_numbers_check());
  // The world-space builders.
  tools.define(kTransformShapeWorldToKompasPlaneDecl, transform_shape_world_to_kompas_plane);
  tools.define(kExtrudeWorldProfileDecl, extrude_world_profile, tool_numbers_check());
  tools.define(kAddBox3dDecl, add_box_3d, tool_numbers_check());
  tools.define(kCutBox3dDecl, cut_box_3d, tool_numbers_check());
  tools.define(kAddCylinder3dDecl, add_cylinder_3d, tool_numbers_check());
  tools.define(kCutCylinder3dDecl, cut_cylinder_3d, tool_numbers_check());
  tools.define(kPlaceBoxRelativeDecl, place_box_relative, tool_numbers_check());
  tools.define(kPlaceCylinderRelativeDecl, place_cylinder_relative, tool_numbers_check());
  tools.define(kCutArch3dDecl, cut_arch_3d, tool_numbers_check());
  tools.define(kAddRib3dDecl, add_rib_3d, tool_numbers_check());
  // Model inspection.
  tools.define(kGetBoundingBoxDecl, get_bounding_box);
  tools.define(kGetMassPropertiesDecl, get_mass_properties);
  tools.define(kSetMaterialDecl, set_material);
  tools.define(kListVariablesDecl, list_variables);
  tools.define(kSetVariableDecl, set_variable);
  tools.define(kInspectModelTreeDecl, inspect_model_tree);
  tools.define(kActivateDocumentDecl, activate_document);
  tools.define(kGetActiveDocumentSnapshotDecl, get_active_document_snapshot);
  // Sketch read-out and editing.
  tools.define(kInspectSketchDecl, inspect_sketch);
  tools.define(kEditSketchDecl, edit_sketch);
  tools.define(kEditFeatureParamsDecl, edit_feature_params);
  tools.define(kDeleteFeatureDecl, delete_feature);
  // Export and previews.
  tools.define(kExportModelDecl, export_model);
  tools.define(kRenderModelPreviewDecl, render_model_preview);
  tools.define(kRenderQuadViewPreviewDecl, render_quad_view_preview);
}
