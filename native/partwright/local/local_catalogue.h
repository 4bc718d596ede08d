// SPDX-License-Identifier: MIT
// The declarations of the local-feature functions of the part-modelling module (fillet, chamfer,
// shell): names, parameters with declared types and defaults, result types and the texts the agent
// reads, in module order.
#pragma once

#include <string_view>
#include <vector>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

const std::vector<ToolDecl>& local_decls();

// The declaration of one of them; throws std::logic_error for a name not declared here.
const ToolDecl& local_decl(std::string_view name);

}  // namespace orvela::partwright
