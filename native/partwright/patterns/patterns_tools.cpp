// SPDX-License-Identifier: MIT
// The functions of the patterns and the mirror in orvela.partwright.
#include "partwright/patterns/patterns_tools.h"

#include "partwright/patterns/pattern_catalogue.h"
#include "partwright/patterns/pattern_host.h"

namespace orvela::partwright {

void define_pattern_tools(orvela::pytool::ToolModule& tools) {
  tools.define(pattern_decl("circular_pattern"), circular_pattern);
  tools.define(pattern_decl("linear_pattern"), linear_pattern);
  tools.define(pattern_decl("mirror_operations"), mirror_operations);
}

}  // namespace orvela::partwright
