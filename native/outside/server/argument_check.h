// SPDX-License-Identifier: MIT
// The check of a call's arguments against the input schema the server publishes for the tool, made
// before the tool runs, for the stdio peer and the agent's in-process calls alike. A model that sends a
// word where a number goes is told which argument, what was expected and what came, in Russian, rather
// than a comparison error from deep inside the tool.
//
// The check refuses only what the tool would refuse anyway: a value the tool's own conversion takes is
// passed on unchanged (a numeric text or a bool for a number, 20.7 for an integer, anything for a flag,
// which the tools read by its truth; None for a text, which the tools read as "not given").
#pragma once

#include <pybind11/pybind11.h>

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvela::server {

namespace py = pybind11;

// Checks `arguments` (keyword names to values) against `schema` (an input schema as tool_decl.h makes
// it) of the tool published as `tool`: unknown names, missing required names, and each value against its
// property's schema, items and nested values included. Raises TypeError with one Russian text listing
// the faults (the first few; each value quoted as JSON, cut to a bounded length) when there is any.
void check_arguments(std::string_view tool, const nlohmann::ordered_json& schema, const py::dict& arguments);

}  // namespace orvela::server
