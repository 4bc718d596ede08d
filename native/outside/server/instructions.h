// SPDX-License-Identifier: MIT
// The system prompt the server gives the agent: a short Russian modelling guide to the offered tools.
#pragma once

#include <string_view>

namespace orvela::server {

// SYSTEM_INSTRUCTIONS.
std::string_view system_instructions();

}  // namespace orvela::server
