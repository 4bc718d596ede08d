// SPDX-License-Identifier: MIT
// The ranked search: cheap exact-name and name-prefix lookups first, then the full-text ladder, each
// expression fetching twice the limit so that rows already found leave room, and the broader
// expressions run only while fewer than min(limit, 5) hits were found.
#include <algorithm>
#include <set>

#include "lorebook/database.h"
#include "lorebook/errors.h"
#include "lorebook/search_terms.h"
#include "lorebook/text.h"
#include "lorebook/tools.h"

namespace orvela::lorebook {

const char* const kSearchHint =
    "Для подробного списка методов интерфейса вызовите `inspect_sdk_interface(interface_name)`. "
    "Для чтения полной статьи справки вызовите `get_kompas_help_article(page_or_query)`.";

const ToolDecl kSearchKompasSdkDecl{
    "search_kompas_sdk",
    {{"query", "str"}, {"source", "str", "all"}, {"limit", "int", 12}},
    "Dict[str, Any]",
    "Быстрый офлайн-поиск по KOMPAS-3D SDK (классы/методы/свойства API5 и API7, `ksapi.py`,\n"
    "константы `constants`/`constants3d` с русскими описаниями) и по официальной справке КОМПАС-3D.",
    AnnotationKind::Omitted};

namespace {

constexpr const char* kColumns = "SELECT e.id, e.source, e.kind, e.name, e.parent, e.signature, e.summary, e.extra_ref";

IndexRow read_row(const Statement& st) {
  return {st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), st.text(7)};
}

std::string shorten(const std::string& s, size_t limit) {
  if (text::length(s) <= limit) return s;
  return text::encode(py_rstrip(text::decode(text::prefix(s, limit)))) + "...";
}

// The three steps over one open index.
SdkSearchResult run_search(const IndexStatus& status, const std::string& q, const std::string& source,
                           long long limit) {
  Database db = Database::open_read(status.db_path);

  SdkSearchResult out;
  out.query = q;
  out.source_filter = source;
  out.index_stats = status.counts;
  std::set<long long> seen;
  auto& hits = out.results;
  const bool filtered = source != "all";
  const std::string cond = filtered ? " AND e.source = ?" : "";
  const auto full = [&] { return static_cast<long long>(hits.size()) >= limit; };

  {
    Statement st = db.prepare(std::string(kColumns) + "\nFROM entries e\nWHERE e.name = ? COLLATE NOCASE" + cond +
                              "\nORDER BY CASE e.kind WHEN 'class' THEN 0 WHEN 'constant' THEN 1 WHEN 'method' "
                              "THEN 2 WHEN 'property' THEN 3 ELSE 4 END,\nCASE e.source WHEN 'api7' THEN 0 WHEN "
                              "'api5' THEN 1 WHEN 'constants' THEN 2 WHEN 'ksapi' THEN 3 ELSE 4 END\nLIMIT ?");
    int p = 1;
    st.bind(p++, q);
    if (filtered) st.bind(p++, source);
    st.bind(p++, limit);
    while (st.step()) {
      seen.insert(st.integer(0));
      hits.push_back(row_to_result(read_row(st), "exact"));
    }
  }

  // A pattern longer than SQLite takes could only match a name as long as itself; no name is.
  if (!full() && q.find(' ') == std::string::npos && text::length(q) >= 3 &&
      q.size() + 1 <= static_cast<size_t>(db.like_pattern_limit())) {
    Statement st = db.prepare(std::string(kColumns) + "\nFROM entries e\nWHERE e.name LIKE ? COLLATE NOCASE" + cond +
                              "\nORDER BY CASE e.kind WHEN 'class' THEN 0 WHEN 'constant' THEN 1 WHEN 'method' "
                              "THEN 2 ELSE 3 END,\nLENGTH(e.name) ASC\nLIMIT ?");
    int p = 1;
    st.bind(p++, q + "%");
    if (filtered) st.bind(p++, source);
    st.bind(p++, limit);
    while (!full() && st.step()) {
      if (!seen.insert(st.integer(0)).second) continue;
      hits.push_back(row_to_result(read_row(st), "prefix"));
    }
  }

  if (!full()) {
    // Every term of the ladder is a quoted FTS5 string, so the expression's syntax is ours alone; an
    // expression SQLite still refuses is a fault of the index, reported to the caller rather than
    // answered as "nothing found".
    const long long enough = std::min(limit, 5LL);
    for (const std::string& expr : build_fts_queries(q)) {
      if (full()) break;
      Statement st = db.prepare(std::string(kColumns) +
                                ",\nbm25(entries_fts, 10.0, 4.0, 5.0, 2.0, 6.0) AS rank\nFROM entries_fts\n"
                                "JOIN entries e ON e.id = entries_fts.rowid\nWHERE entries_fts MATCH ?" +
                                cond + "\nORDER BY rank ASC\nLIMIT ?");
      int p = 1;
      st.bind(p++, expr);
      if (filtered) st.bind(p++, source);
      st.bind(p++, limit * 2);
      std::vector<std::pair<long long, IndexRow>> fetched;
      while (st.step()) fetched.emplace_back(st.integer(0), read_row(st));
      for (const auto& [id, row] : fetched) {
        if (full()) break;
        if (!seen.insert(id).second) continue;
        hits.push_back(row_to_result(row, "fts"));
      }
      if (static_cast<long long>(hits.size()) >= enough) break;
    }
  }
  return out;
}

}  // namespace

std::string search_question(const std::string& query) {
  std::string q = text::strip(query);
  if (q.empty()) throw InvalidRequest("Пустой поисковый запрос `query`.");
  return q;
}

SdkSearchHit row_to_result(const IndexRow& r, const std::string& match_type) {
  SdkSearchHit h;
  h.source = r.source;
  h.kind = r.kind;
  h.name = r.name;
  h.parent = r.parent;
  h.signature = r.signature;
  h.summary = shorten(r.summary, r.source == "help" ? 360 : 260);
  h.match = match_type;
  if (!r.extra_ref.empty() && (r.source == "help" || r.source == "constants")) h.ref = r.extra_ref;
  return h;
}

SdkSearchResult search_kompas_sdk(const std::string& query, const std::string& source, long long limit) {
  const std::string q = search_question(query);
  limit = std::clamp(limit, 1LL, 40LL);

  return read_index([&](const IndexStatus& status) { return run_search(status, q, source, limit); });
}

}  // namespace orvela::lorebook
