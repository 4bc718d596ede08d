// SPDX-License-Identifier: MIT
#include "gatehouse/install_rules.h"

#include <cstring>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>

#include "common/pycompat.h"
#include "common/replace_file.h"

namespace orvela::gatehouse {

// Builds the plug-in's configuration text, writes it, and sorts the host's library entries into
// ours and stale ones. Text and writing are separate steps, so write_config takes bytes its caller
// has already encoded. A link or a system error comes back as message text, and matching only
// returns indices.
std::string config_text(const std::string& program, const std::string& root, const std::string& src,
                        const std::string& newline) {
  return "[Paths]" + newline + "PythonExe=" + program + newline + "ProjectRoot=" + root + newline +
         "SrcDir=" + src + newline;
}

std::optional<std::string> write_config(const std::string& ini, const std::string& bytes) {
  struct stat st {};
  // lstat looks at the name itself, so a link is caught even when its target is missing.
  if (::lstat(ini.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return std::string(kConfigFile) + " — ссылка; конфиг не записан: " + ini;
  try {
    platform::replace_file(ini, bytes, platform::kUsualFileMode, platform::FlushKind::file_and_folder);
  } catch (const std::system_error& e) {
    return "Конфиг плагина не записан: " + ini + ": " + std::strerror(e.code().value());
  }
  return std::nullopt;
}

static std::string normalised(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  char buf[PATH_MAX];
  // realpath needs an existing path; otherwise the slash-converted text is compared.
  return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

EntryMatch match_entries(const std::vector<std::string>& paths, const std::string& library) {
  const std::string wanted = normalised(library);
  const std::string file_name = py_lower(kLibraryFile);
  EntryMatch m;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& p = paths[i];
    if (!p.empty() && normalised(p) == wanted) {
      // With our path at 0 and 2, registered is 0 and entry 2 goes into neither result.
      if (!m.registered) m.registered = i;
    } else if (py_lower(p).find(file_name) != std::string::npos) {
      m.stale.push_back(i);
    }
  }
  return m;
}

}  // namespace orvela::gatehouse
