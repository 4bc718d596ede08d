// SPDX-License-Identifier: MIT
// The functions of the local features (fillet, chamfer, shell) in orvela.partwright.
#include "partwright/local/local_tools.h"

#include "partwright/argument_checks.h"
#include "partwright/local/local_catalogue.h"
#include "partwright/local/local_features.h"

namespace orvela::partwright {

void define_local_tools(orvela::pytool::ToolModule& tools) {
  tools.define(local_decl("apply_fillet"), apply_fillet, tool_numbers_check({"radius"}));
  tools.define(local_decl("apply_chamfer"), apply_chamfer, tool_numbers_check({"distance1"}));
  tools.define(local_decl("apply_shell"), apply_shell, tool_numbers_check({"thickness"}));
}

}  // namespace orvela::partwright
