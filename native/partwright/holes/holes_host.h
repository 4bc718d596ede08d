// SPDX-License-Identifier: MIT
// The thread and hole functions of the part-modelling module over Python objects: each takes its
// arguments exactly as the caller passed them and answers with the Python value the function returns.
// Each function's declaration stands beside it; the module's binding defines the functions from them.
// They run on the COM worker's thread with the GIL held; host calls release it.
//
// Failures: ValueError for bad arguments and a face whose diameter cannot be told, RuntimeError for
// refusals of the host with its error text; errors of the session, of the face selection and of the
// sketch, cut and world tools pass through unchanged.
#pragma once

#include <pybind11/pybind11.h>
#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// add_thread.
py::object add_thread(py::handle session, py::handle pitch, py::handle length, py::handle all_length,
                      py::handle cylinder_face_id, py::handle cylinder_radius, py::handle selector,
                      py::handle operation_name);
extern const ToolDecl kAddThreadDecl;

// create_hole.
py::object create_hole(py::handle session, py::handle diameter, py::handle x, py::handle y, py::handle depth,
                       py::handle through_all, py::handle plane, py::handle face_id, py::handle face_selector,
                       py::handle counterbore_diameter, py::handle counterbore_depth, py::handle threaded,
                       py::handle thread_pitch, py::handle name);
extern const ToolDecl kCreateHoleDecl;

}  // namespace orvela::partwright
