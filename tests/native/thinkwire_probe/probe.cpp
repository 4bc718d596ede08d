// SPDX-License-Identifier: MIT
// Module _thinkwire_probe (tests only): the chat-completions client factory as the agent calls it.
#include <pybind11/pybind11.h>

#include "thinkwire/services.h"

namespace py = pybind11;

PYBIND11_MODULE(_thinkwire_probe, m) {
  m.def("make_chat_client", &orvela::thinkwire::make_chat_client, py::arg("base_url"), py::arg("api_key"));
}
