// SPDX-License-Identifier: MIT
// The functions of threads and holes in orvela.partwright.
#include "partwright/holes/holes_tools.h"

namespace orvela::partwright {

void define_hole_tools(orvela::pytool::ToolModule&) {}

}  // namespace orvela::partwright
