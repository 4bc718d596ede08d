// SPDX-License-Identifier: MIT
// The declarations of the sketch and solid-feature functions of the part-modelling module (names,
// parameters with declared types and defaults, result types, documentation texts), in module order.
// Parameter names are an interface: the agent, the tool server and the world-space builders pass
// arguments by these keywords.
#pragma once

#include <string_view>
#include <vector>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

const std::vector<ToolDecl>& sketch_decls();

// The declaration of one of them; throws std::logic_error for a name not declared here.
const ToolDecl& sketch_decl(std::string_view name);

}  // namespace orvela::partwright
