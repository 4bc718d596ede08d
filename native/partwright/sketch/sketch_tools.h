// SPDX-License-Identifier: MIT
// Defines the sketch and solid-feature functions in the part-modelling module, in module order, from
// their declarations (sketch_catalogue.h). The module's binding calls this after the core's functions.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_sketch_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
