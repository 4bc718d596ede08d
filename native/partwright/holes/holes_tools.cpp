// SPDX-License-Identifier: MIT
// The functions of threads and holes in orvela.partwright.
#include "partwright/holes/holes_tools.h"

#include "partwright/argument_checks.h"
#include "partwright/holes/holes_catalogue.h"
#include "partwright/holes/holes_host.h"

namespace orvela::partwright {

void define_hole_tools(orvela::pytool::ToolModule& tools) {
  tools.define(hole_decl("add_thread"), add_thread, tool_numbers_check());
  tools.define(hole_decl("create_hole"), create_hole, tool_numbers_check());
}

}  // namespace orvela::partwright
