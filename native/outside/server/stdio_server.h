// SPDX-License-Identifier: MIT
// main(): the server speaking MCP over the standard streams.
#pragma once

namespace orvela::server {

// Moves what loading made, which lives as long as the process, out of the collector's sight (collect,
// then gc.freeze()): the COM worker runs a full collection after every job, and that collection would
// otherwise walk every object of the process each time. The server's entry calls it first.
void freeze_loaded();

// Serves until the input ends; returns the exit status.
int stdio_main();

}  // namespace orvela::server
