// SPDX-License-Identifier: MIT
// Writes the help archive: a ZIP file of the help's members, deflated, with UTF-8 names and one fixed
// time stamp so that the same libraries always give the same archive.
#pragma once

#include <string>
#include <vector>

#include "sdkfiles/help_pages.h"

namespace hostsim::sdkfiles {

// Writes `members` to `path`, replacing an older file only once the new archive is complete, and
// creating the folder that holds it. Throws std::runtime_error with libzip's reason on failure.
void write_help_archive(const std::string& path, const std::vector<HelpMember>& members);

}  // namespace hostsim::sdkfiles
