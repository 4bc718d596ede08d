// SPDX-License-Identifier: MIT
// The three help tools the language model calls: the ranked search over the index, the card of one
// interface, and the full text of one help article. Each reaches the index through ensure_sdk_index
// and uses a read-only connection of its own, closed on every path. Each tool's declaration (its
// keywords, defaults and the text the language model reads) stands beside it. Numeric arguments arrive
// already defaulted (the binding applies the interpreter's rules for absent or zero values, with the
// declared default); the tools clamp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tooling/tool_decl.h"
#include "lorebook/index_db.h"
#include "lorebook/index_row.h"

namespace orvela::lorebook {

// ---- search_kompas_sdk ----

struct SdkSearchHit {
  std::string source, kind, name, parent, signature, summary;
  std::string match;               // "exact", "prefix" or "fts"
  std::optional<std::string> ref;  // the page name of an article or the value of a constant
};

struct SdkSearchResult {
  std::string query;
  std::string source_filter;
  std::vector<SdkSearchHit> results;
  SourceCounts index_stats;
};

extern const char* const kSearchHint;
extern const ToolDecl kSearchKompasSdkDecl;

// The question stripped; throws InvalidRequest for an empty one.
std::string search_question(const std::string& query);
// Exact names first, then names beginning with the question, then the full-text ladder ranked by
// bm25, until `limit` (clamped into 1..40) hits are found. A failing full-text expression is reported
// as a DatabaseError, never taken for "nothing found".
SdkSearchResult search_kompas_sdk(const std::string& query, const std::string& source, long long limit);
// One hit from an index row; summaries are cut to 360 characters for articles, 260 otherwise.
SdkSearchHit row_to_result(const IndexRow& r, const std::string& match_type);

// ---- inspect_sdk_interface ----

struct MethodEntry {
  std::string name, signature;
  std::optional<std::string> doc;
};
struct PropertyEntry {
  std::string name, access;
};
struct InterfaceSuggestion {
  std::string source, name, summary;
};

struct InterfaceAnswer {
  bool found = false;
  std::string interface_name;  // the stored name when found, else the request
  // found:
  std::string source;
  std::vector<std::string> also_available_in;
  std::string signature, base_class, description;
  std::optional<std::string> method_filter;
  long long total_members = 0;
  std::vector<MethodEntry> methods;
  std::vector<PropertyEntry> properties;
  // not found:
  std::vector<InterfaceSuggestion> suggestions;
};

extern const ToolDecl kInspectSdkInterfaceDecl;

// The interface name stripped; throws InvalidRequest for an empty one.
std::string interface_request(const std::string& interface_name);
// The card of the class called `interface_name` (case of Latin letters ignored; "api7" before "api5"
// before "ksapi" under source "auto"), listing at most `limit` (clamped into 1..200) members; or up to
// 12 classes whose names contain the request.
InterfaceAnswer inspect_sdk_interface(const std::string& interface_name,
                                      const std::optional<std::string>& method_filter, const std::string& source,
                                      long long limit);

// ---- get_kompas_help_article ----

struct RelatedArticle {
  std::string page, title, section;
};

struct HelpArticleAnswer {
  enum class Kind { Article, NoArchive, NoMatch, NoMember } kind = Kind::Article;
  std::string page, title, section;
  long long length_chars = 0;
  bool truncated = false;
  std::string content;
  std::vector<RelatedArticle> related_articles;
  std::string query;  // NoMatch
  std::string error;  // every kind but Article
};

extern const ToolDecl kGetKompasHelpArticleDecl;

// The request stripped; throws InvalidRequest for an empty one.
std::string help_request(const std::string& page_or_query);
// The article named by page name or exact title, or else the best help hit of the search, read from
// the archive itself and cut to `max_chars` (clamped into 500..20000) characters.
HelpArticleAnswer get_kompas_help_article(const std::string& page_or_query, long long max_chars);

}  // namespace orvela::lorebook
