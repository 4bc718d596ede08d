// SPDX-License-Identifier: MIT
// IVariable7: one parametric variable of a part (see model/variables.h), shown live: it reads the
// variable as it is now and answers as disconnected once the variable is gone with its feature.
#pragma once

#include <memory>

#include "model/document.h"
#include "model/variables.h"
#include "dispatch/dispatch.h"

namespace hostsim::api7 {

const server::InterfaceDef& variable_interface();  // IVariable7

// The object of the variable `ref` of the part of `doc`.
std::shared_ptr<server::HostObject> variable_object(const std::shared_ptr<model::Document>& doc,
                                                    const model::VariableRef& ref);

}  // namespace hostsim::api7
