// SPDX-License-Identifier: MIT
// orvela.server: the tool server the agent talks to. For now only the names the agent binds at load.
#include <pybind11/pybind11.h>

namespace py = pybind11;

PYBIND11_MODULE(server, m) {
  m.attr("READ_ONLY_TOOLS") = py::module_::import("builtins").attr("frozenset")();
  m.attr("SYSTEM_INSTRUCTIONS") = py::str("");
  m.attr("mcp") = py::none();
}
