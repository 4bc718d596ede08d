// SPDX-License-Identifier: MIT
// Which entry the launcher runs, and with which arguments: the interpreter's "-m <module>" form first (so
// the plug-in library can start the panel through the launcher with the command line an interpreter
// takes), else the first of the flags found anywhere, else the web interface with every argument.
#pragma once

#include <string>
#include <vector>

namespace orvela::gatehouse {

enum class EntryKind { Install, Panel, Server, Web };

struct EntryChoice {
  EntryKind kind = EntryKind::Web;
  std::vector<std::string> forwarded;  // the arguments after the program name that the entry gets
};

// args: the command line without the program name. Flags match whole elements, letter case included.
EntryChoice choose_entry(const std::vector<std::string>& args);

}  // namespace orvela::gatehouse
