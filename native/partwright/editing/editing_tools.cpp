// SPDX-License-Identifier: MIT
// The sketch read-out and the sketch and feature editing functions of orvela.partwright, in module
// order.
#include "partwright/editing/editing_tools.h"

#include "partwright/editing/editing_catalogue.h"
#include "partwright/editing/editing_host.h"

namespace orvela::partwright {

void define_editing_tools(orvela::pytool::ToolModule& tools) {
  tools.define(editing_decl("inspect_sketch"), inspect_sketch);
  tools.define(editing_decl("edit_sketch"), edit_sketch);
  tools.define(editing_decl("edit_feature_params"), edit_feature_params);
  tools.define(editing_decl("delete_feature"), delete_feature);
}

}  // namespace orvela::partwright
