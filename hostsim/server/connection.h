// SPDX-License-Identifier: MIT
// One client connection: it reads the client's framed requests, answers each in order, and holds the
// objects handed to that client (its ObjectTable). The server calls serve() when the socket is
// readable; everything happens on the server's one thread, so requests of all connections run one at
// a time, as calls into a single-threaded COM server do.
#pragma once

#include <string>

#include "automation/wire/pack.h"
#include "dispatch/object_table.h"

namespace hostsim {
class Host;
}

namespace hostsim::server {

class TestControl;

class Connection {
 public:
  Connection(int fd, Host& host, TestControl& control);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }

  // Reads what has arrived and answers every complete request. False when the connection has ended
  // (closed by the client, broken, or framed wrongly) and must be dropped with its references.
  bool serve();

  // The reply to one request payload (see automation/wire/wire.h for both).
  orvela::wire::Reply answer(const std::string& payload);

 private:
  bool send_replies(const std::string& frames);
  orvela::wire::Reply answer(const orvela::wire::Request& request);

  int fd_;
  Host& host_;
  TestControl& control_;
  ObjectTable table_;
  std::string input_;
};

}  // namespace hostsim::server
