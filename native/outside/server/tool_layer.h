// SPDX-License-Identifier: MIT
// The tool declarations and their Python side, from whichever folder of the tree holds them: the layer
// lives in native/tooling, and in trees from before that move in native/common.
#pragma once

#if __has_include("tooling/tool_decl.h")
#include "tooling/pytool.h"
#include "tooling/tool_decl.h"
#else
#include "common/pytool.h"
#include "common/tool_decl.h"
#endif
