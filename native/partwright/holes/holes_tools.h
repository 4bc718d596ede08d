// SPDX-License-Identifier: MIT
// Defines the functions of threads and holes in the part-modelling module, in module order.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_hole_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
