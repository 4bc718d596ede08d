// SPDX-License-Identifier: MIT
// The fillet, chamfer and shell tools over the session and host objects: each builds at most one
// feature on edges or faces that the topology module picks, and returns the tool's result dictionary.
// Value errors for a size not above 0 (before any host call); the selection's errors pass through; a
// false Create() is the host's refusal and becomes a runtime error with the host's last error text (or
// the tool's hint). Nothing made before a failure is removed.
#pragma once

#include <pybind11/pybind11.h>
#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

py::object apply_fillet(py::handle session, py::handle radius, py::handle edge_ids, py::handle selector,
                        py::handle nearest_to, py::handle edge_radius, py::handle tangent_chain,
                        py::handle operation_name);
extern const ToolDecl kApplyFilletDecl;
py::object apply_chamfer(py::handle session, py::handle distance1, py::handle distance2, py::handle angle_deg,
                         py::handle edge_ids, py::handle selector, py::handle nearest_to, py::handle edge_radius,
                         py::handle tangent_chain, py::handle operation_name);
extern const ToolDecl kApplyChamferDecl;
py::object apply_shell(py::handle session, py::handle thickness, py::handle open_face_ids,
                       py::handle open_face_selector, py::handle outward, py::handle operation_name);
extern const ToolDecl kApplyShellDecl;

}  // namespace orvela::partwright
