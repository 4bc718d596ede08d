// SPDX-License-Identifier: MIT
// main(): the server speaking MCP over the standard streams.
#pragma once

namespace orvela::server {

// Serves until the input ends; returns the exit status.
int stdio_main();

}  // namespace orvela::server
