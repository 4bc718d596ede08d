// SPDX-License-Identifier: MIT
// The functions of the model inspection (mass, material, variables, tree, documents, snapshot) in orvela.partwright.
#include "partwright/inspect/inspect_tools.h"

namespace orvela::partwright {

void define_inspect_tools(orvela::pytool::ToolModule&) {}

}  // namespace orvela::partwright
