// SPDX-License-Identifier: MIT
// The functions of the patterns and the mirror in orvela.partwright.
#include "partwright/patterns/patterns_tools.h"

namespace orvela::partwright {

void define_pattern_tools(orvela::pytool::ToolModule&) {}

}  // namespace orvela::partwright
