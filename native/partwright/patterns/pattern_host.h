// SPDX-License-Identifier: MIT
// The pattern and mirror functions of the part-modelling module over Python objects: each takes its
// arguments exactly as the caller passed them and answers with the dictionary the function returns.
// Each function's declaration stands beside it; the module's binding defines the functions from them.
// They run on the COM worker's thread with the GIL held; host calls release it.
//
// Failures: ValueError for bad arguments (before any host call), RuntimeError when the host refuses
// the feature, with its last error text; errors of the session and of the core's lookups pass through.
#pragma once

#include <pybind11/pybind11.h>
#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

py::object circular_pattern(py::handle session, py::handle count, py::handle axis, py::handle total_angle_deg,
                            py::handle operation_names, py::handle cylinder_face_id, py::handle pattern_name);
extern const ToolDecl kCircularPatternDecl;
py::object linear_pattern(py::handle session, py::handle count1, py::handle step1, py::handle axis1, py::handle count2,
                          py::handle step2, py::handle axis2, py::handle operation_names, py::handle pattern_name);
extern const ToolDecl kLinearPatternDecl;
py::object mirror_operations(py::handle session, py::handle plane, py::handle mirror_all, py::handle operation_names,
                             py::handle operation_name);
extern const ToolDecl kMirrorOperationsDecl;

}  // namespace orvela::partwright
