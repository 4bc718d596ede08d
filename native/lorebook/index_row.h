// SPDX-License-Identifier: MIT
// One entry of the help index: what every source parser yields and the index stores, one line of the
// table `entries` (which adds the search words itself). Seven texts, empty where there is nothing to
// say, never missing, because every column of the table refuses a missing value.
#pragma once

#include <string>
#include <vector>

namespace orvela::lorebook {

struct IndexRow {
  std::string source;     // "api5", "api7", "ksapi", "constants" or "help"
  std::string kind;       // "class", "method", "property", "constant" or "article"
  std::string name;       // class, method, property or constant name; page name of an article
  std::string parent;     // owning class; a class's own source; a constant's file; an article's section
  std::string signature;  // the one-line form shown in answers
  std::string summary;    // documentation, comment or the start of an article
  std::string extra_ref;  // result type, access mode, base classes, constant value or page name
};

using IndexRows = std::vector<IndexRow>;

}  // namespace orvela::lorebook
