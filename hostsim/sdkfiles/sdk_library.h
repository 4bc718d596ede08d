// SPDX-License-Identifier: MIT
// One type library of the simulated installation as the SDK files present it: the library itself, the
// label the help and the wrapper call it by ("API5", "API7") and the file it was read from. The SDK
// files are written from whatever the libraries hold, so every list here follows the host's tables.
#pragma once

#include <string>
#include <vector>

#include "automation/wire/typelib.h"

namespace hostsim::sdkfiles {

struct SdkLibrary {
  std::string label;  // "API5" or "API7"
  std::string file;   // file name in Bin/, e.g. "kAPI7.tlb"
  orvela::typelib::Library lib;
};

// Reads the type library at `path`. Throws std::runtime_error naming the file when it cannot be read or
// is not a type library.
SdkLibrary load_sdk_library(const std::string& label, const std::string& path);

// The library's interfaces in file order, without an interface whose name an earlier library (or an
// earlier entry of the same one) already declared: the wrapper is one Python module and the help one
// tree, so a name can stand for one interface only. Each dropped interface is reported on `warnings`.
struct SdkInterface {
  const SdkLibrary* library;
  const orvela::typelib::Interface* iface;
};
std::vector<SdkInterface> sdk_interfaces(const std::vector<SdkLibrary>& libs, std::vector<std::string>& warnings);

}  // namespace hostsim::sdkfiles
