// SPDX-License-Identifier: MIT
// GUIDs of our own invention for the host's interfaces and classes. Each is derived from a name, so it
// is the same on every build and machine and a type library written today matches a host run
// tomorrow.
#pragma once

#include <string>

namespace hostsim::server {

inline constexpr const char* kIID_IUnknown = "{00000000-0000-0000-C000-000000000046}";
inline constexpr const char* kIID_IDispatch = "{00020400-0000-0000-C000-000000000046}";

// "{XXXXXXXX-XXXX-8XXX-XXXX-XXXXXXXXXXXX}" in capitals, a function of `seed` alone (a name-based GUID
// with the "custom" version digit 8 and the standard variant bits).
std::string derive_guid(const std::string& seed);

// The GUID `text` in the form derive_guid writes: braces, capitals. Text that is not a GUID is
// returned in capitals.
std::string canonical_guid(const std::string& text);

}  // namespace hostsim::server
