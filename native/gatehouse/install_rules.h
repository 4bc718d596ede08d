// SPDX-License-Identifier: MIT
// The plug-in installer's rules, apart from the host and the interpreter: the configuration the library
// reads, written whole, and which of the host's library entries is ours. The library reads its
// configuration intact whatever the installation folder is called only in one form: UTF-16LE with a
// byte-order mark, with SrcDir (the folder the panel runs in) besides PythonExe and ProjectRoot. The
// library is registered by its own path: an entry of the same file name from another folder is not taken
// for it (the host would keep starting the old library), but named in a warning.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvela::gatehouse {

inline constexpr const char* kLibraryFolderName = "ZU-Dizozivor MCP";
inline constexpr const char* kLibraryFile = "Vantrel_MCP.rtw";
inline constexpr const char* kConfigFile = "Vantrel_MCP.ini";

// The configuration's text (before its encoding), each line ended by `newline`.
std::string config_text(const std::string& program, const std::string& root, const std::string& src,
                        const std::string& newline);

// Writes `bytes` whole as the configuration `ini` through the floor's one writer. A link at its name
// (ours or planted) is refused rather than replaced: the configuration names the program the host
// starts, so the user learns that something else stood there. Answers the Russian error naming the path,
// or nullopt when written.
std::optional<std::string> write_config(const std::string& ini, const std::string& bytes);

// Which of the library manager's entries is the library at `library`.
struct EntryMatch {
  std::optional<size_t> registered;  // the first entry whose path is the library's own
  std::vector<size_t> stale;         // entries of the same file name from other folders
};

// `paths`: each entry's PathName in the manager's order, empty for an entry without one. Paths are
// compared with links resolved and backslashes read as slashes; letter case counts (the file system tells
// case apart), except in the file name a stale entry is recognised by.
EntryMatch match_entries(const std::vector<std::string>& paths, const std::string& library);

}  // namespace orvela::gatehouse
