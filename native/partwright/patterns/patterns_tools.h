// SPDX-License-Identifier: MIT
// Defines the functions of the patterns and the mirror in the part-modelling module, in module order.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_pattern_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
