// SPDX-License-Identifier: MIT
#include "stdio_server.h"

namespace orvela::server {

int stdio_main() { return 0; }

}  // namespace orvela::server
