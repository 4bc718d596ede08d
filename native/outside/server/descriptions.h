// SPDX-License-Identifier: MIT
// What the server publishes about a tool beside its schema's types: each parameter's description (what
// it means, its unit and range, the words it takes, what its default does) and the tool's description as
// the model reads it. The functions' own documentation texts stay as they are; only the published copy
// is laid out and, where this installation does less than the text offers, told so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvela::server {

struct ParamDescription {
  std::string_view tool;       // the published tool name; empty: every tool with that parameter
  std::string_view parameter;  // the keyword name
  std::string_view text;       // Russian
};

// The table, tool-specific rows before the common ones.
const std::vector<ParamDescription>& parameter_descriptions();

// The description the server publishes for `tool`, from its documentation text `doc`: the text laid out
// as Python's inspect.cleandoc() lays out a docstring (the line break and indentation a text opens with
// dropped, the common indentation of its other lines removed, blank lines at either end removed), and,
// for a tool whose text promises more than this installation does, what it does here.
std::string published_description(std::string_view tool, std::string_view doc);

// Adds "description" to each property of `schema` (an input schema of `tool`) that the table describes.
void describe_parameters(std::string_view tool, nlohmann::ordered_json& schema);

}  // namespace orvela::server
