// SPDX-License-Identifier: MIT
// The tools the server offers: every public tool that the modelling, drawing and help modules declare in
// the shared tool registry, under its published name, with how it runs (on the COM worker with the
// host session first, or on the caller's thread), whether it only reads, and where its picture is.
// Nothing about a tool's parameters is written here: they come from its one declaration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_layer.h"

namespace orvela::server {

enum class RunnerKind {
  host_worker,  // declared with `session` first: runs as a job of kompas_worker, the session passed first
  caller,       // runs on the thread that awaits the call
};

enum class PictureKind {
  none,
  image_path,       // the result's `image_path` is the picture
  rendered_images,  // the first of the result's `rendered_images` is the picture
};

struct OfferedTool {
  std::string name;      // the published name
  std::string module;    // "orvela.partwright"
  std::string function;  // the function's own name in that module
  RegisteredTool tool;
  RunnerKind runner = RunnerKind::caller;
  PictureKind picture = PictureKind::none;
  bool read_only = false;
  nlohmann::ordered_json schema;  // the published input schema: the declaration's, each parameter described
  std::string description;        // the published description (descriptions.h, published_description)
};

// The modules whose public tools are offered, in the order their tools are listed.
const std::vector<std::string>& offered_modules();

// Builds the catalogue from the registry as it stands (the offered modules imported first); called once
// when the server module loads. Throws std::logic_error when two offered tools share a published name,
// std::invalid_argument when a tool's types have no JSON form.
void build_catalogue();

// The catalogue: the offered modules in order, each one's tools in their order of definition.
const std::vector<OfferedTool>& offered_tools();

// The offered tool of that published name, or null.
const OfferedTool* find_offered_tool(std::string_view name);

// The published names of the tools that only read (queries, renders, drawings, help).
std::vector<std::string> read_only_tool_names();

}  // namespace orvela::server
