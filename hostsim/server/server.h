// SPDX-License-Identifier: MIT
// The host's automation server: a Unix socket in the per-user automation folder, served on one thread
// by a poll loop, and the registration of "Kompas.Application.5" and "Kompas.Application.7" in the
// running-object table.
//
// Life of a run:
//   1. listen on <com_dir>/host-<pid>.sock (mode 0600; peers of another user are turned away by their
//      SO_PEERCRED credentials);
//   2. register both ProgIDs once the socket listens (after ORVELA_HOST_REGISTER_DELAY_MS, when set);
//   3. serve until SIGTERM, SIGINT or SIGHUP, a Quit() call, or, for a server started by COM activation,
//      2 s without a connection while the window is hidden;
//   4. revoke both ProgIDs, then remove the socket and the document list.
// While it serves, the names of its open documents are kept in <com_dir>/host-<pid>.docs.json, so a
// client that loses the host can name them; at start the server clears the sockets and lists that
// hosts killed before it left behind.
#pragma once

#include <string>

namespace hostsim {
class Host;
}

namespace hostsim::server {

struct ServerOptions {
  bool embedding = false;         // started by COM activation ("-Embedding")
  bool test_control = false;      // ORVELA_HOST_TEST_CONTROL=1
  int register_delay_ms = 0;      // ORVELA_HOST_REGISTER_DELAY_MS
};

// Runs the server until it ends; returns the process exit status. Throws std::runtime_error when the
// socket cannot be set up.
int run_server(Host& host, const ServerOptions& options);

}  // namespace hostsim::server
