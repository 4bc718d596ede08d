// SPDX-License-Identifier: MIT
// The declarations of the sketch read-out and the editing functions of the part-modelling module
// (names, parameters with declared types and defaults, result types, documentation texts), in module
// order. Parameter names are an interface: the agent and the tool server pass arguments by them.
#pragma once

#include <string_view>
#include <vector>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

const std::vector<ToolDecl>& editing_decls();

// The declaration of one of them; throws std::logic_error for a name not declared here.
const ToolDecl& editing_decl(std::string_view name);

}  // namespace orvela::partwright
