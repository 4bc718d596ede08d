// SPDX-License-Identifier: MIT
// ksVariableCollection and ksVariable: the part's parametric variables through API5 (ksPart's
// VariableCollection()), the same variables IVariable7 shows (model/variables.h).
#pragma once

#include <memory>

#include "model/document.h"
#include "dispatch/dispatch.h"

namespace hostsim::api5 {

const server::InterfaceDef& variable_collection_interface();  // ksVariableCollection
const server::InterfaceDef& variable5_interface();            // ksVariable

// Every variable of the part of `doc`, the part's own first, then each feature's in history order.
std::shared_ptr<server::HostObject> variable_collection_object(const std::shared_ptr<model::Document>& doc);

}  // namespace hostsim::api5
