// SPDX-License-Identifier: MIT
// Placeholders until the client, vision, picture, summary and command-line code lands.
#include "thinkwire/services.h"

namespace orvela::thinkwire {

namespace {
[[noreturn]] void pending(const char* what) {
  PyErr_SetString(PyExc_NotImplementedError, what);
  throw py::error_already_set();
}
}  // namespace

py::object cli_main() { pending("cli_main"); }

}  // namespace orvela::thinkwire
