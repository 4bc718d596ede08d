// SPDX-License-Identifier: MIT
// The declarations of the pattern and mirror functions of the part-modelling module (names,
// parameters with declared types and defaults, result types, documentation texts), in module order.
#pragma once

#include <string_view>
#include <vector>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

const std::vector<ToolDecl>& pattern_decls();

// The declaration of one of them; throws std::logic_error for a name not declared here.
const ToolDecl& pattern_decl(std::string_view name);

}  // namespace orvela::partwright
