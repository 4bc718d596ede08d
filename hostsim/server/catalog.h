// SPDX-License-Identifier: MIT
// The host's automation surface as a whole: its two type libraries (API5 "Kompas6API5" and API7
// "KompasAPI7") with their interfaces in the order the libraries list them, the classes a client
// activates by ProgID, and the application object each ProgID names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "automation/wire/typelib.h"
#include "dispatch/dispatch.h"
#include "dispatch/interface_registry.h"

namespace hostsim::server {

// The library's interfaces, in type-library order.
const std::vector<const InterfaceDef*>& interfaces(Api api);
// The type library written from the interface declarations (inherited members listed in each
// interface, base first).
orvela::typelib::Library type_library(Api api);
// The CLSID of the application class registered under the library's ProgID.
std::string class_id(Api api);

// The application object of `progid` (compared without regard to letter case), or nullptr.
std::shared_ptr<HostObject> root_object(const std::string& progid);

}  // namespace hostsim::server
