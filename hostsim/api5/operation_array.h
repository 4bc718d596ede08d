// SPDX-License-Identifier: MIT
// The operation array of the patterns' and mirrors' definitions (ksOperationArray): the features they
// copy, kept in the definition as ids.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api5/entity.h"

namespace hostsim::api5 {

// The id list of copied features inside a feature of the definition's kind.
using OperationList = std::vector<uint64_t>& (*)(model::Feature& feature);
// The operation array of `entity`'s definition; `list` reaches the ids inside its feature.
std::shared_ptr<HostObject> operation_array_object(const std::shared_ptr<EntityObject>& entity, OperationList list);

}  // namespace hostsim::api5
