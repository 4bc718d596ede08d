// SPDX-License-Identifier: MIT
// The declarations of the world-space builders of the part-modelling module (names, parameters with
// declared types and defaults, result types, documentation texts), in module order. Parameter names
// are an interface: the agent, the tool server and the other builders pass arguments by these keywords.
#pragma once

#include <string_view>
#include <vector>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

const std::vector<ToolDecl>& world_decls();

// The declaration of one of them; throws std::logic_error for a name not declared here.
const ToolDecl& world_decl(std::string_view name);

}  // namespace orvela::partwright
