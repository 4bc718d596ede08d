// SPDX-License-Identifier: MIT
#include "hostlink/discovery.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/platform.h"

namespace orvela::hostlink {
namespace fs = std::filesystem;

namespace {

// The vendor folders whose "KOMPAS-3D v*" sub-folders may hold a Bin folder, in search order.
const char* const kVendorRoots[] = {
    "C:\\Program Files\\ASCON",
    "C:\\Program Files (x86)\\ASCON",
    "D:\\Program Files\\ASCON",
};

// Chooses the host's Bin folder: the environment's folder wins, otherwise candidates from the
// vendor roots are pooled, ranked and probed for the host's files. The two helpers take an error
// code, so a path that cannot be examined counts as absent instead of throwing.
bool is_dir(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::optional<std::string> discover_kompas_bin() {
  // An unset, empty or non-folder value falls through to the search; a folder is accepted without
  // probing for the host's files.
  if (auto env_bin = platform::env("KOMPAS_BIN"); env_bin && !env_bin->empty() && is_dir(*env_bin))
    return *env_bin;

  std::vector<std::string> candidates;
  for (const char* root : kVendorRoots) {
    std::string vendor = platform::map_windows_path(root);
    std::error_code ec;
    if (!is_dir(vendor)) continue;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(vendor, ec)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("KOMPAS-3D v", 0) != 0) continue;
      fs::path bin = entry.path() / "Bin";
      if (is_dir(bin.string())) found.push_back(bin.string());
    }
    std::sort(found.begin(), found.end());
    candidates.insert(candidates.end(), found.begin(), found.end());
  }
  if (candidates.empty()) return std::nullopt;
  // Plain text order, descending: no version-aware comparison, whole paths compared.
  std::stable_sort(candidates.begin(), candidates.end(), std::greater<std::string>());
  // Rank decides among folders holding either file. Under one vendor folder v9 precedes v22,
  // because '9' sorts above '2'.
  for (const auto& c : candidates)
    if (is_file(fs::path(c) / "KOMPAS.Exe") || is_file(fs::path(c) / "kAPI7.tlb")) return c;
  // With neither file anywhere, the top-ranked folder is still returned.
  return candidates.front();
}

}  // namespace orvela::hostlink
