// SPDX-License-Identifier: MIT
#include "sdkfiles/sdk_library.h"

#include <filesystem>
#include <set>

namespace hostsim::sdkfiles {

SdkLibrary load_sdk_library(const std::string& label, const std::string& path) {
  return SdkLibrary{label, std::filesystem::path(path).filename().string(), orvela::typelib::load_file(path)};
}

std::vector<SdkInterface> sdk_interfaces(const std::vector<SdkLibrary>& libs, std::vector<std::string>& warnings) {
  std::vector<SdkInterface> out;
  std::set<std::string> seen;
  for (const SdkLibrary& l : libs)
    for (const auto& i : l.lib.interfaces) {
      // The insert reports false for a name already seen, so the entry met first wins: with API5
      // ahead of API7 in `libs`, a shared name stays API5's.
      if (!seen.insert(i.name).second) {
        warnings.push_back("interface " + i.name + " of " + l.file + " is declared earlier; left out");
        continue;
      }
      // Both pointers reach into `libs`, so the caller must keep that vector alive and unchanged
      // while it uses the result.
      out.push_back({&l, &i});
    }
  return out;
}

}  // namespace hostsim::sdkfiles
