// SPDX-License-Identifier: MIT
// Where the help index finds its sources and keeps its database. The host's installation folder (the
// override variable, the one of the host's Bin folder variable, or the newest "KOMPAS-3D*" folder under
// the vendor's program folders, mapped onto this machine's drive tree), its script wrapper, constant files and help archive, and the wrapper
// modules that the automation client generated for the host's two type libraries. Nothing is cached:
// each call looks at the environment and the disk again, so a host installed while the process runs
// is seen by the next call.
#pragma once

#include <optional>
#include <string>

#include "tooling/tool_decl.h"

namespace orvela::lorebook {

// The record of found sources; each member is a path, or nullopt when that source was not found.
struct SdkSources {
  std::optional<std::string> kompas_dir;
  std::optional<std::string> ksapi;
  std::optional<std::string> constants;
  std::optional<std::string> constants3d;
  std::optional<std::string> help_zip;
  std::optional<std::string> api5_gen_py;
  std::optional<std::string> api7_gen_py;
};

// File-name prefixes of the generated wrapper modules of the host's API5 and API7 type libraries.
inline constexpr const char* kApi5GuidPrefix = "0422828C-";
inline constexpr const char* kApi7GuidPrefix = "69AC2981-";

// The installation folder: $KOMPAS_INSTALL_DIR when it names a folder (returned trimmed, otherwise as
// given), else the folder holding the Bin folder that $KOMPAS_BIN names (the host the session starts),
// when that folder has a Help or Bin folder, else the "KOMPAS-3D*" folder under the vendor roots with the
// highest "v<number>" in its name (ties go to the path that sorts last), else nullopt.
std::optional<std::string> find_kompas_install_dir();

// The generated wrapper module whose file name begins with `guid_prefix`, directly in or one folder
// below a gen_py folder of the search roots; the largest such file (the first found among equals).
std::optional<std::string> find_gen_py_file(const std::string& guid_prefix);

// Every source, found afresh. Never fails for a missing source; file-system errors reach the caller.
SdkSources discover_sdk_sources();
extern const ToolDecl kDiscoverSdkSourcesDecl;

// The index database path: $KOMPAS_SDK_INDEX_DB (its folder created; a failure to create it reaches
// the caller), else data/kompas_sdk_index.db in the installation root (the folder created), else
// kompas_sdk_index.db in the per-user temporary folder.
std::string get_index_db_path();

}  // namespace orvela::lorebook
