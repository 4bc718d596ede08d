// SPDX-License-Identifier: MIT
// Defines the functions of the sketch and feature editing in the part-modelling module, in module order.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_editing_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
