// SPDX-License-Identifier: MIT
// Defines the model-export and preview functions in the part-modelling module (export_model,
// render_model_preview, render_quad_view_preview). The module's binding calls this after its other tools.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_export_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
