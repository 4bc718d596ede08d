// SPDX-License-Identifier: MIT
// The assembly tools of orvela.matebench. They work on the host's objects through the session, on the
// COM thread, and keep nothing between calls. The module's neighbours (the plane resolution and the
// box of partwright, the face selection of topology) are attributes of the module, read at each call,
// so the module answers with whatever it is bound to then.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::matebench {

namespace py = pybind11;

// The module itself, whose attributes name the neighbours (set once when it loads).
void set_module(py::module_ m);
py::object neighbour(const char* name);

// create_assembly(session, name, marking, visible)
py::dict create_assembly(py::handle session, py::handle name, py::handle marking, py::handle visible);
// add_assembly_component(session, file_path, x, y, z, fixed, external_link)
py::dict add_assembly_component(py::handle session, py::handle file_path, py::handle x, py::handle y, py::handle z,
                                py::handle fixed, py::handle external_link);
// list_assembly_components(session, include_faces)
py::dict list_assembly_components(py::handle session, py::handle include_faces);
// The origin a placement's GetOrigin answer gives: (True, x, y, z) or (x, y, z), each rounded to 3
// places; [0.0, 0.0, 0.0] for any other answer or a failure reading it.
py::list origin_from_answer(py::handle answer);

// _resolve_mate_entity(session, doc5, component_index, face_id, face_selector, plane, radius)
py::tuple resolve_mate_entity(py::handle session, py::handle doc5, py::handle component_index, py::handle face_id,
                              py::handle face_selector, py::handle plane, py::handle radius);
// add_assembly_mate(session, mate_type, ...): see the declaration in bind.cpp.
py::dict add_assembly_mate(py::handle session, py::handle mate_type, py::handle component1_index,
                           py::handle component2_index, py::handle face1_id, py::handle face1_selector,
                           py::handle plane1, py::handle radius1, py::handle face2_id, py::handle face2_selector,
                           py::handle plane2, py::handle radius2, py::handle value, py::handle alignment);

// getattr(obj, name, None): a property the host object may lack.
py::object member_or_none(py::handle obj, const char* name);
// Refuses (ValueError) a number that float() reads as NaN, infinite or beyond the model space, naming
// the parameter; answers the value as float() gives it (raising what float() raises).
double usable_number(py::handle v, const char* name);

}  // namespace orvela::matebench
