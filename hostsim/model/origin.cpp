// SPDX-License-Identifier: MIT
#include "model/origin.h"

#include <nlohmann/json.hpp>

namespace hostsim::model {

void Origin::write_definition(nlohmann::ordered_json& out) const { out = nlohmann::ordered_json::object(); }

}  // namespace hostsim::model
