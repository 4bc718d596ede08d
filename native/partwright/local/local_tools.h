// SPDX-License-Identifier: MIT
// Defines the functions of the local features (fillet, chamfer, shell) in the part-modelling module, in module order.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_local_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
