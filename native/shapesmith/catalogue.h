// SPDX-License-Identifier: MIT
// The declarations of the advanced geometry functions (name, parameters with declared types and
// defaults, result type, Russian documentation text), in module order. bind.cpp defines each function
// from its declaration here, so keywords, defaults, texts and the published schemas have one source.
#pragma once

#include <string_view>
#include <vector>

#include "tooling/tool_decl.h"

namespace orvela::shapesmith {

const char* module_doc();
const std::vector<ToolDecl>& shapesmith_decls();
// Throws std::logic_error for a name the module does not declare.
const ToolDecl& shapesmith_decl(std::string_view name);

}  // namespace orvela::shapesmith
