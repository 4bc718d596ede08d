// SPDX-License-Identifier: MIT
// Defines the world-space builders in the part-modelling module, in module order, from their
// declarations (world_catalogue.h). The module's binding calls this after the sketch tools.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_world_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
