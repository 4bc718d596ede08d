// SPDX-License-Identifier: MIT
// The functions of the sketch and feature editing in orvela.partwright.
#include "partwright/editing/editing_tools.h"

namespace orvela::partwright {

void define_editing_tools(orvela::pytool::ToolModule&) {}

}  // namespace orvela::partwright
