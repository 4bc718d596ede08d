// SPDX-License-Identifier: MIT
// The host's Russian help: a ZIP archive of HTML pages made by the Help+Manual authoring tool. Each page
// carries, besides its article, a breadcrumb after "Navigation:", navigation links, share and contents
// buttons, a notice for browsers without scripts and the maker's legal notice at its end; the cleaner
// keeps the article alone. The index stores the start of each article; the help-article tool reads and
// cleans the one page asked for again.
#pragma once

#include <optional>
#include <string>

#include "lorebook/index_row.h"

namespace orvela::lorebook {

struct CleanArticle {
  std::string title;    // the page title, or the start of its first line; may be empty
  std::string section;  // the breadcrumb with single blanks; empty without one
  std::string text;     // the article's lines joined by "\n", no empty line, no line-end white space
};

// Cleans one page (decoded text). Never fails.
CleanArticle extract_html_article(const std::string& raw_html);

// One "help" row per article page of the archive, in the order of its central directory; frame pages,
// non-pages, unreadable members and pages without title and text are passed over. Throws FileError or
// ArchiveError when the archive itself cannot be opened.
IndexRows parse_help_zip(const std::string& zip_path);

// The page stored under exactly `member`, decoded; nullopt when the archive has no such member.
// Throws FileError or ArchiveError when the archive cannot be opened or the member cannot be read.
std::optional<std::string> read_help_page(const std::string& zip_path, const std::string& member);

}  // namespace orvela::lorebook
