// SPDX-License-Identifier: MIT
// The functions of the patterns and the mirror in orvela.partwright.
#include "partwright/patterns/patterns_tools.h"

#include "partwright/argument_checks.h"
#include "partwright/patterns/pattern_catalogue.h"
#include "partwright/patterns/pattern_host.h"

namespace orvela::partwright {

void define_pattern_tools(orvela::pytool::ToolModule& tools) {
  tools.define(pattern_decl("circular_pattern"), circular_pattern, tool_numbers_check());
  tools.define(pattern_decl("linear_pattern"), linear_pattern, tool_numbers_check());
  tools.define(pattern_decl("mirror_operations"), mirror_operations, tool_numbers_check());
}

}  // namespace orvela::partwright
