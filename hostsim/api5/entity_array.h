// SPDX-License-Identifier: MIT
// The editable list of edges or faces a definition refers to (a fillet's array(), a shell's
// FaceArray()): Add puts an edge or face entity of the same part on it, and the definition keeps it by
// its id. A change to the list of a created feature regenerates the model from that feature.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api5/entity.h"

namespace hostsim::api5 {

// The id list of the owner's definition, or nullptr when the owner shows no feature of that kind.
using IdListOf = std::vector<int64_t>* (*)(model::Feature* feature);

// The list object of `owner`'s definition holding entities of `element` kind (Edge or Face); `list`
// reaches the ids inside the owner's feature.
std::shared_ptr<HostObject> entity_array_object(const std::shared_ptr<EntityObject>& owner, EntityKey::Kind element,
                                                IdListOf list);

const InterfaceDef& entity_array_interface();  // ksEntityArray

}  // namespace hostsim::api5
