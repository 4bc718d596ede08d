// SPDX-License-Identifier: MIT
// The part-modelling core's functions over host objects, one concern of the core per source file, each
// taking its arguments exactly as the caller passed them (Python objects) and answering with the
// Python value the tool returns. Each function's declaration (name, parameters with declared types and
// defaults, result type, documentation text) stands beside it; bind.cpp defines the module's functions
// from them. Parameter names are an interface: the agent, the tool server and the other modules pass
// arguments by these keywords. They run on the COM worker's thread with the GIL held; host calls release it.
//
// Failure convention: value errors (ValueError) for bad arguments, unresolved names and missing
// prerequisites, runtime errors (RuntimeError) for refusals of the host with the host's error text,
// FileNotFoundError for a missing input file; failures of the session and of host calls pass through.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// Part documents (documents.cpp).
py::object create_part(py::handle session, py::handle name, py::handle marking, py::handle material,
                       py::handle density_g_cm3, py::handle visible);
extern const ToolDecl kCreatePartDecl;
py::object open_document(py::handle session, py::handle file_path, py::handle visible);
extern const ToolDecl kOpenDocumentDecl;
py::object save_document(py::handle session, py::handle file_path);
extern const ToolDecl kSaveDocumentDecl;
py::object close_document(py::handle session, py::handle save_changes);
extern const ToolDecl kCloseDocumentDecl;

// Feature-bounds registry (feature_registry.cpp).
py::object record_feature_bounds(py::handle doc7, py::handle op_name, py::handle x0, py::handle x1, py::handle y0,
                                 py::handle y1, py::handle z0, py::handle z1, py::handle kind, py::handle cut);
extern const ToolDecl kRecordFeatureBoundsDecl;
void clear_doc_layout(py::handle doc7);
extern const ToolDecl kClearDocLayoutDecl;
// Drops what the module keeps of a document that is being created, reset or closed: its registry
// entry and the contour warnings last written for its sketches.
void forget_document_state(py::handle doc7);

// Plane and face resolution (plane_resolution.cpp): the pair (entity, label).
py::tuple resolve_base_plane_entity(py::handle session, py::handle part5, py::handle plane, py::handle face_id,
                                    py::handle face_selector);
extern const ToolDecl kResolveBasePlaneEntityDecl;

// Reference bounds (ref_bounds.cpp): the pair (box, label).
py::tuple resolve_ref_bounds(py::handle session, py::handle ref);
extern const ToolDecl kResolveRefBoundsDecl;

// Feature layout listing (feature_layout.cpp).
py::object list_feature_layout(py::handle session);
// The features list_feature_layout reports: the recorded world box of each, in the order recorded.
py::list recorded_feature_layout(py::handle doc7);
extern const ToolDecl kListFeatureLayoutDecl;
// The warning of a part that is more than one solid body: "В детали <n> несвязных твёрдых тел! ...";
// "" for one body or none.
std::string several_bodies_warning(int64_t bodies);

// Aligned coordinates (aligned_coordinates.cpp): the start of an interval, or a point, placed against a
// reference interval by an alignment word (alignment.h).
double compute_aligned_span(py::handle ref_min, py::handle ref_max, py::handle size, py::handle align,
                            py::handle offset);
extern const ToolDecl kComputeAlignedSpanDecl;
double compute_aligned_point(py::handle ref_min, py::handle ref_max, py::handle align, py::handle offset);
extern const ToolDecl kComputeAlignedPointDecl;

// Axis resolution (axis_resolution.cpp): the pair (entity, label).
py::tuple resolve_axis_entity(py::handle session, py::handle part5, py::handle axis, py::handle cylinder_face_id);
extern const ToolDecl kResolveAxisEntityDecl;

// Construction planes (construction_planes.cpp).
py::object create_offset_plane(py::handle session, py::handle offset, py::handle base_plane, py::handle direction,
                               py::handle name, py::handle face_id, py::handle face_selector);
extern const ToolDecl kCreateOffsetPlaneDecl;
py::object create_angled_plane(py::handle session, py::handle angle_deg, py::handle base_plane, py::handle axis,
                               py::handle name);
extern const ToolDecl kCreateAngledPlaneDecl;

// Model names and lookup (model_lookup.cpp).
py::str normalize_cad_name_py(py::handle raw);
extern const ToolDecl kNormalizeCadNameDecl;
py::object find_sketch_entity(py::handle session, py::handle part5, py::handle sketch_name);
extern const ToolDecl kFindSketchEntityDecl;
py::list find_operations_by_names(py::handle session, py::handle part5, py::handle operation_names);
extern const ToolDecl kFindOperationsByNamesDecl;

// Body and volume probes (body_probes.cpp).
bool has_solid_body(py::handle session, py::handle part5);
extern const ToolDecl kHasSolidBodyDecl;
int64_t get_bodies_count(py::handle session, py::handle doc7);
extern const ToolDecl kGetBodiesCountDecl;
double get_solid_volume_mm3(py::handle part5);
extern const ToolDecl kGetSolidVolumeMm3Decl;

// Host status report (host_status.cpp).
py::object get_kompas_status(py::handle session);
extern const ToolDecl kGetKompasStatusDecl;

// Part reset (part_reset.cpp).
py::object reset_part(py::handle session);
extern const ToolDecl kResetPartDecl;

// The part's overall box (bounding_box.cpp): a BoundingBox dictionary, the empty form when the host's
// answer is not a clean box. Fails only when `part5` is none and the session has no top part.
py::dict get_bounding_box(py::handle session, py::handle part5);
extern const ToolDecl kGetBoundingBoxDecl;

}  // namespace orvela::partwright
