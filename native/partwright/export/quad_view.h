// SPDX-License-Identifier: MIT
// Defines the four-view verification sheet tool (render_quad_view_preview) in the part-modelling
// module; define_export_tools calls it after the single-view preview it renders through.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_quad_view_tool(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
