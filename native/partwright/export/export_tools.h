// SPDX-License-Identifier: MIT
// The model export (export_model) and the single-view preview (render_model_preview, declared in
// previews.h beside the helpers it uses) of the part-modelling module.
#pragma once

#include <pybind11/pybind11.h>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// export_model(session, output_path, export_format) as the tool runs it.
py::object export_model(py::handle session, py::handle output_path, py::handle export_format);
extern const ToolDecl kExportModelDecl;

}  // namespace orvela::partwright
