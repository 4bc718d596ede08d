// SPDX-License-Identifier: MIT
// The four-view verification sheet tool of the part-modelling module (render_quad_view_preview), drawn
// through the single-view preview.
#pragma once

#include <pybind11/pybind11.h>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// render_quad_view_preview(session, output_path, dpi) as the tool runs it.
py::object render_quad_view_preview(py::handle session, py::handle output_path, py::handle dpi);
extern const ToolDecl kRenderQuadViewPreviewDecl;

}  // namespace orvela::partwright
