// SPDX-License-Identifier: MIT
// The part-modelling core's functions over host objects, one concern of the core per source file, each
// taking its arguments exactly as the caller passed them (Python objects) and answering with the
// Python value the tool returns. bind.cpp defines the module's functions from their declarations
// (catalogue.h) with these. They run on the COM worker's thread with the GIL held; host calls release it.
//
// Failure convention: value errors (ValueError) for bad arguments, unresolved names and missing
// prerequisites, runtime errors (RuntimeError) for refusals of the host with the host's error text,
// FileNotFoundError for a missing input file; failures of the session and of host calls pass through.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace orvela::partwright {

namespace py = pybind11;

// Part documents (documents.cpp).
py::object create_part(py::handle session, py::handle name, py::handle marking, py::handle material,
                       py::handle density_g_cm3, py::handle visible);
py::object open_document(py::handle session, py::handle file_path, py::handle visible);
py::object save_document(py::handle session, py::handle file_path);
py::object close_document(py::handle session, py::handle save_changes);

// Feature-bounds registry (feature_registry.cpp).
py::object record_feature_bounds(py::handle doc7, py::handle op_name, py::handle x0, py::handle x1, py::handle y0,
                                 py::handle y1, py::handle z0, py::handle z1, py::handle kind, py::handle cut);
void clear_doc_layout(py::handle doc7);
// Drops what the module keeps of a document that is being created, reset or closed: its registry
// entry and the contour warnings last written for its sketches.
void forget_document_state(py::handle doc7);

// Plane and face resolution (plane_resolution.cpp): the pair (entity, label).
py::tuple resolve_base_plane_entity(py::handle session, py::handle part5, py::handle plane, py::handle face_id,
                                    py::handle face_selector);

// Reference bounds (ref_bounds.cpp): the pair (box, label).
py::tuple resolve_ref_bounds(py::handle session, py::handle ref);

// Feature layout listing (feature_layout.cpp).
py::object list_feature_layout(py::handle session);
// The warning of a part that is more than one solid body: "В детали <n> несвязных твёрдых тел! ...";
// "" for one body or none.
std::string several_bodies_warning(int64_t bodies);

// Axis resolution (axis_resolution.cpp): the pair (entity, label).
py::tuple resolve_axis_entity(py::handle session, py::handle part5, py::handle axis, py::handle cylinder_face_id);

// Construction planes (construction_planes.cpp).
py::object create_offset_plane(py::handle session, py::handle offset, py::handle base_plane, py::handle direction,
                               py::handle name, py::handle face_id, py::handle face_selector);
py::object create_angled_plane(py::handle session, py::handle angle_deg, py::handle base_plane, py::handle axis,
                               py::handle name);

// Model names and lookup (model_lookup.cpp).
py::str normalize_cad_name_py(py::handle raw);
py::object find_sketch_entity(py::handle session, py::handle part5, py::handle sketch_name);
py::list find_operations_by_names(py::handle session, py::handle part5, py::handle operation_names);

// Body and volume probes (body_probes.cpp).
bool has_solid_body(py::handle session, py::handle part5);
int64_t get_bodies_count(py::handle session, py::handle doc7);
double get_solid_volume_mm3(py::handle part5);

// Host status report (host_status.cpp).
py::object get_kompas_status(py::handle session);

// Part reset (part_reset.cpp).
py::object reset_part(py::handle session);

// The part's overall box (bounding_box.cpp): a BoundingBox dictionary, the empty form when the host's
// answer is not a clean box. Fails only when `part5` is none and the session has no top part.
py::dict get_bounding_box(py::handle session, py::handle part5);

}  // namespace orvela::partwright
