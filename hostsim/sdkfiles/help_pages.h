// SPDX-License-Identifier: MIT
// The pages of the Russian help archive, laid out as the Help+Manual authoring tool lays out the host's
// own help: an overview, one article per interface and one per member, each page with a breadcrumb line
// after "Navigation:", the previous/up/next links, the article and the maker's closing notice; beside
// them the help's own frame pages (index.html, hmcontent.html) and its style sheet, which are not
// articles. Page names carry a topic number ("1001_IApplication.html"), as the host's help does.
#pragma once

#include <string>
#include <vector>

#include "sdkfiles/sdk_library.h"

namespace hostsim::sdkfiles {

struct HelpMember {
  std::string name;  // member name in the archive, UTF-8
  std::string data;  // the page text, UTF-8
};

// Every member of the archive, in archive order: the frame pages and the style sheet first, then the
// articles in the order of the contents tree.
std::vector<HelpMember> help_members(const std::vector<SdkLibrary>& libs, std::vector<std::string>& warnings);

}  // namespace hostsim::sdkfiles
