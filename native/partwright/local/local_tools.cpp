// SPDX-License-Identifier: MIT
// The functions of the local features (fillet, chamfer, shell) in orvela.partwright.
#include "partwright/local/local_tools.h"

namespace orvela::partwright {

void define_local_tools(orvela::pytool::ToolModule&) {}

}  // namespace orvela::partwright
