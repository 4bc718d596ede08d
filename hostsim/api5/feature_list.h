// SPDX-License-Identifier: MIT
// ksEntityList: the editable list of features a definition refers to in order (a sweep's path parts,
// a loft's sections). Add puts an earlier feature of the same part of an accepted kind on it; the
// definition keeps it by its id, and a change to the list of a created feature regenerates the model
// from that feature.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api5/entity.h"

namespace hostsim::api5 {

// The id list inside the owner's feature, or nullptr when the owner shows no feature of that kind.
using FeatureIdListOf = std::vector<int64_t>* (*)(model::Feature* feature);
// Whether a feature may stand on the list.
using FeatureAccepts = bool (*)(const model::Feature& feature);

// The list object of `owner`'s definition; Add refuses a feature `accepts` rejects with `refusal`.
std::shared_ptr<HostObject> feature_list_object(const std::shared_ptr<EntityObject>& owner, FeatureIdListOf list,
                                                FeatureAccepts accepts, int refusal);

const InterfaceDef& feature_list_interface();  // ksEntityList

}  // namespace hostsim::api5
