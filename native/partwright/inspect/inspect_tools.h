// SPDX-License-Identifier: MIT
// Defines the functions of the model inspection (mass, material, variables, tree, documents, snapshot) in the part-modelling module, in module order.
#pragma once

#include "tooling/pytool.h"

namespace orvela::partwright {

void define_inspect_tools(orvela::pytool::ToolModule& tools);

}  // namespace orvela::partwright
