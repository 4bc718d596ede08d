// SPDX-License-Identifier: MIT
// The "part" member of a document file: the top part's properties and its history after the origin
// (the origin belongs to every part and is not stored).
//   {"name": "...", "marking": "...", "material": "...", "density": 7.85,
//    "features": [{"id": 2, "kind": "...", "name": "...", "excluded": false, "hidden": false,
//                  "definition": {...}}],
//    "name_counters": {"Эскиз": 3, ...},
//    "variables": {"own": [{"name": "w", "value": 10.0, "expression": "", "note": ""}],
//                  "parameters": [{"feature": 3, "parameter": 0, "expression": "w*2", "note": ""}]}}
// Feature ids are stored so that they stay the same across save and open.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "model/part_model.h"

namespace hostsim::files {

nlohmann::ordered_json write_part(const model::PartModel& part);
// Fills `part` from `j`. Throws std::invalid_argument when `j` is not a stored part.
void read_part(const nlohmann::ordered_json& j, model::PartModel& part);

}  // namespace hostsim::files
