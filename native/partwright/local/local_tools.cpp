// SPDX-License-Identifier: MIT
// The functions of the local features (fillet, chamfer, shell) in orvela.partwright.
#include "partwright/local/local_tools.h"

#include "partwright/local/local_catalogue.h"
#include "partwright/local/local_features.h"

namespace orvela::partwright {

void define_local_tools(orvela::pytool::ToolModule& tools) {
  tools.define(local_decl("apply_fillet"), apply_fillet);
  tools.define(local_decl("apply_chamfer"), apply_chamfer);
  tools.define(local_decl("apply_shell"), apply_shell);
}

}  // namespace orvela::partwright
