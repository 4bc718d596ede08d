// SPDX-License-Identifier: MIT
// The declarations of the part-modelling core's functions (name, parameters with declared types and
// defaults, result type, documentation text) and the module's documentation text. Each function's
// binding defines it from its declaration here, so names, keywords, defaults and texts have one source.
#pragma once

#include <string_view>
#include <vector>

#include "tooling/tool_decl.h"

namespace orvela::partwright {

// The module's documentation text.
const char* module_doc();

// The declarations of the part-modelling core, in module order.
const std::vector<ToolDecl>& core_decls();

// The declarations of the model-inspection functions built so far, in module order.
const std::vector<ToolDecl>& inspection_decls();

// The declaration of one function of the module (core or inspection); throws std::logic_error for a
// name it does not declare.
const ToolDecl& core_decl(std::string_view name);

}  // namespace orvela::partwright
