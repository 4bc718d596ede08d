// SPDX-License-Identifier: MIT
// The web interface stand-in's HTTP loop: one listening socket, one request per connection, answered
// in turn. GET and HEAD of "/" get the status page; other paths 404, other methods 405, a request that
// is malformed, too large or too slow 400. A client never holds the loop for longer than the read
// limit, so the page stays reachable.
#pragma once

#include <functional>
#include <string>

namespace orvela::web_app {

struct Listener {
  int fd = -1;
  int port = 0;  // the port bound (the kernel's choice when 0 was asked)
};

// Binds and listens on host:port (IPv4 address or "localhost"). Throws std::system_error with the errno
// when the address is refused or taken.
Listener listen_on(const std::string& host, int port);

// Serves `page` (a UTF-8 HTML document) on the listener until keep_going() answers false; keep_going
// is asked at least every 200 ms. Closes the listener on return, also when keep_going throws.
void serve(Listener listener, const std::string& page, const std::function<bool()>& keep_going);

}  // namespace orvela::web_app
