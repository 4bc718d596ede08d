// SPDX-License-Identifier: MIT
// The "assembly" member of an assembly document file: its components and mates (the assembly's own top
// part is stored as every 3D document stores it, in "part").
//   {"components": [{"file": "/abs/plate.m3d", "link": true, "name": "...", "marking": "...",
//                    "fixed": true, "origin": [x, y, z],
//                    "part": {...}}],            (only for a component not linked: its own history)
//    "mates": [{"type": 4, "first": {"component": 0, "face": 12},
//               "second": {"component": -1, "base": "XOY"},      ({"plane": 7} for a construction plane)
//               "direction": 0, "value": 0.0, "side": 1}]}
// A linked component is read from its file at open; a file that is gone or cannot be read leaves the
// component listed with its stored name and no body, and the rest of the assembly opens as saved.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

#include "model/document.h"

namespace hostsim::files {

nlohmann::ordered_json write_assembly(const model::AssemblyModel& assembly);
// Fills `assembly` from `j`. Throws std::invalid_argument when `j` is not a stored assembly.
void read_assembly(const nlohmann::ordered_json& j, model::AssemblyModel& assembly);

// The document of a component read from `path` (a part or an assembly): nullptr with the host error
// code in `error` when it is missing, unreadable or not a 3D document.
std::shared_ptr<model::Document> read_component(const std::string& path, int& error);

// Whether the assembly file `path` holds, directly or through its sub-assemblies, the file `target`.
bool assembly_file_contains(const std::string& path, const std::string& target);

// Reads again the linked components whose files changed since they were read, then brings those and the
// components placed by hand since the last rebuild back to their mates. Answers whether anything
// changed.
bool refresh_components(model::Document& assembly);

}  // namespace hostsim::files
