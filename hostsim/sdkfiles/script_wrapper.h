// SPDX-License-Identifier: MIT
// The host's script wrapper Bin/ksapi.py: one Python class per interface of the type libraries, one
// method per automation method, the interfaces that methods and properties answer with wrapped in their
// classes in turn, properties passed through to the host object.
//
// The help index reads the file line by line rather than parsing it, so the text keeps to the shape it
// reads: class headers at column 0 (and no class statement that is not an interface), each method header
// indented on one line with plain parameter names, and the first `res = Name(` line after a header naming
// the interface the method answers with. Docstrings stay on one line so no text of the host's docs can
// start a line of its own.
#pragma once

#include <string>
#include <vector>

#include "sdkfiles/sdk_library.h"

namespace hostsim::sdkfiles {

// The text of ksapi.py for the libraries, in their order. Throws std::runtime_error when a member name
// cannot be a Python method name; notes results naming no interface of the libraries on `warnings`.
std::string script_wrapper_source(const std::vector<SdkLibrary>& libs, std::vector<std::string>& warnings);

}  // namespace hostsim::sdkfiles
