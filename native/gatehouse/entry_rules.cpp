// SPDX-License-Identifier: MIT
#include "gatehouse/entry_rules.h"

#include <algorithm>

namespace orvela::gatehouse {

// Picks the launcher's mode from its arguments and works out what that mode receives. The
// interpreter form is tried first, then the flags in a fixed order of precedence, whatever their
// order on the command line.
static std::vector<std::string> without(const std::vector<std::string>& args, const std::string& flag) {
  std::vector<std::string> out;
  for (const auto& a : args)
    if (a != flag) out.push_back(a);
  return out;
}

EntryChoice choose_entry(const std::vector<std::string>& args) {
  EntryChoice c;
  // A lone "-m" fails the size check and ends as a web start with "-m" forwarded.
  if (args.size() >= 2 && args[0] == "-m") {
    const std::string& module = args[1];
    c.forwarded.assign(args.begin() + 2, args.end());
    if (module.find("sidekeel") != std::string::npos)
      c.kind = EntryKind::Panel;
    else if (module.find("server") != std::string::npos)
      c.kind = EntryKind::Server;
    else
      c.kind = EntryKind::Web;  // "web_app" or any other module
    return c;
  }
  auto has = [&](const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
  if (has("--install-plugin")) {
    // Forwarded stays empty: the installer gets no arguments.
    c.kind = EntryKind::Install;
  } else if (has("--mcp")) {
    c.kind = EntryKind::Server;
    // Drops every "--mcp" but keeps other flags: "--panel --mcp" starts the server with "--panel"
    // forwarded.
    c.forwarded = without(args, "--mcp");
  } else if (has("--panel")) {
    c.kind = EntryKind::Panel;
    c.forwarded = without(args, "--panel");
  } else if (has("--web")) {
    c.kind = EntryKind::Web;
    c.forwarded = without(args, "--web");
  } else {
    c.forwarded = args;
  }
  return c;
}

}  // namespace orvela::gatehouse
