// SPDX-License-Identifier: MIT
#include "lorebook/index_db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/replace_file.h"
#include "lorebook/database.h"
#include "lorebook/errors.h"
#include "lorebook/help_archive.h"
#include "lorebook/parsers.h"
#include "lorebook/search_terms.h"
#include "lorebook/text.h"

namespace orvela::lorebook {
namespace {

// Held around the check of the index and any rebuild; `ready_path` is read and written only under it.
std::mutex index_lock;
std::optional<std::string> ready_path;

constexpr const char* kTableScript =
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "CREATE TABLE entries (id INTEGER PRIMARY KEY, source TEXT NOT NULL, kind TEXT NOT NULL, "
    "name TEXT NOT NULL, parent TEXT NOT NULL, signature TEXT NOT NULL, summary TEXT NOT NULL, "
    "extra_ref TEXT NOT NULL, search_tokens TEXT NOT NULL);\n"
    "CREATE VIRTUAL TABLE entries_fts USING fts5(name, parent, signature, summary, search_tokens, "
    "content='entries', content_rowid='id', tokenize=\"unicode61 remove_diacritics 0 tokenchars '_'\");\n";

constexpr const char* kIndexScript =
    "CREATE INDEX idx_entries_name_nc ON entries(name COLLATE NOCASE);\n"
    "CREATE INDEX idx_entries_parent_nc ON entries(parent COLLATE NOCASE);\n"
    "CREATE INDEX idx_entries_source_kind ON entries(source, kind);\n";

constexpr size_t kBatchRows = 5000;

bool is_file(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A JSON string as the index writes its texts: non-ASCII characters as themselves, the escapes JSON
// requires otherwise (a backslash doubled, control characters as \uXXXX in lower-case hex).
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::string counts_json(const SourceCounts& counts) {
  std::string out = "{";
  for (size_t i = 0; i < counts.size(); ++i) {
    if (i) out += ", ";
    out += json_string(counts[i].first) + ": " + std::to_string(counts[i].second);
  }
  return out + "}";
}

long long total(const SourceCounts& counts) {
  long long t = 0;
  for (const auto& [k, v] : counts) t += v;
  return t;
}

// The build time as the index records it: milliseconds rounded to one decimal.
std::string one_decimal(double ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", ms);
  return buf;
}

// Reads a stored number the way the statistics were written; throws std::invalid_argument otherwise.
double parse_number(const std::string& raw) {
  std::string s = text::strip(raw);
  char* end = nullptr;
  errno = 0;
  double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size())
    throw std::invalid_argument("could not convert string to float: '" + raw + "'");
  return v;
}

// One build: its connection, its row counter and its pending batch.
class IndexBuilder {
 public:
  explicit IndexBuilder(Database& db) : db_(db) {
    for (const char* s : {"api5", "api7", "ksapi", "constants", "help"}) counts_.emplace_back(s, 0);
  }

  void append_rows(const IndexRows& rows) {
    for (const IndexRow& r : rows) {
      count(r.source);
      batch_.push_back({r.source, r.kind, r.name, r.parent, r.signature, r.summary, r.extra_ref,
                        split_identifier_tokens(r.name + " " + r.parent)});
      if (batch_.size() >= kBatchRows) flush_batch();
    }
  }

  void flush_batch() {
    if (batch_.empty()) return;
    Statement ins = db_.prepare(
        "INSERT INTO entries (source, kind, name, parent, signature, summary, extra_ref, search_tokens) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& row : batch_) {
      for (int i = 0; i < 8; ++i) ins.bind(i + 1, row[static_cast<size_t>(i)]);
      ins.step();
      ins.reset();
    }
    batch_.clear();
  }

  const SourceCounts& counts() const { return counts_; }

 private:
  void count(const std::string& source) {
    for (auto& [k, v] : counts_)
      if (k == source) {
        ++v;
        return;
      }
    counts_.emplace_back(source, 1);
  }

  Database& db_;
  SourceCounts counts_;
  std::vector<std::array<std::string, 8>> batch_;
};

IndexStatus build_index(const SdkSources& sources, const std::string& db_path, const std::string& fingerprint) {
  const auto started = std::chrono::steady_clock::now();
  // The index is built in a new file beside the old one (kept open, so it is flushed and moved as the
  // very file SQLite wrote) and put in place whole; a build that fails removes it.
  std::optional<platform::FileReplacement> replacement;
  try {
    replacement.emplace(db_path, platform::kUsualFileMode, platform::FlushKind::file_and_folder);
  } catch (const std::system_error& e) {
    throw FileError(e.code().value(), db_path);
  }
  const std::string tmp = replacement->path();

  Database db = Database::open_create(tmp);
  db.exec("PRAGMA journal_mode=OFF");
  db.exec("PRAGMA synchronous=OFF");
  db.exec("PRAGMA temp_store=MEMORY");
  db.exec(kTableScript);

  IndexBuilder builder(db);
  db.exec("BEGIN");
  // Sources in their fixed order, which also orders the row ids. A source whose reading fails is left
  // out of this build; what it had already added stays counted and pending.
  using Reader = std::function<IndexRows(const std::string&)>;
  const std::pair<const std::optional<std::string>*, Reader> readers[] = {
      {&sources.api5_gen_py, [](const std::string& p) { return parse_gen_py_com_file(p, "api5"); }},
      {&sources.api7_gen_py, [](const std::string& p) { return parse_gen_py_com_file(p, "api7"); }},
      {&sources.ksapi, [](const std::string& p) { return parse_ksapi_py(p); }},
      {&sources.constants3d, [](const std::string& p) { return parse_constants_file(p, "constants3d.py"); }},
      {&sources.constants, [](const std::string& p) { return parse_constants_file(p, "constants.py"); }},
      {&sources.help_zip, [](const std::string& p) { return parse_help_zip(p); }},
  };
  for (const auto& [path, read] : readers) {
    if (!*path || (*path)->empty()) continue;
    try {
      builder.append_rows(read(**path));
    } catch (const std::exception&) {
    }
  }
  builder.flush_batch();
  db.exec("INSERT INTO entries_fts(entries_fts) VALUES('rebuild')");
  db.exec("COMMIT");
  db.exec(kIndexScript);

  const double elapsed_ms =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() * 1000.0;
  const std::string build_ms = one_decimal(elapsed_ms);

  db.exec("BEGIN");
  {
    Statement meta = db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)");
    const std::pair<const char*, std::string> rows[] = {
        {"fingerprint", fingerprint},
        {"counts", counts_json(builder.counts())},
        {"build_ms", build_ms},
        {"kompas_dir", sources.kompas_dir.value_or("")},
    };
    for (const auto& [k, v] : rows) {
      meta.bind(1, std::string(k));
      meta.bind(2, v);
      meta.step();
      meta.reset();
    }
  }
  db.exec("COMMIT");
  db.close();

  try {
    replacement->commit();
  } catch (const std::system_error& e) {
    throw FileError(e.code().value(), db_path);
  }
  ready_path = db_path;

  IndexStatus status;
  status.db_path = db_path;
  status.kompas_dir = sources.kompas_dir;
  status.counts = builder.counts();
  status.total_entries = total(status.counts);
  status.build_ms = std::strtod(build_ms.c_str(), nullptr);
  status.rebuilt = true;
  return status;
}

}  // namespace

std::string sources_fingerprint(const SdkSources& s) {
  const std::pair<const char*, const std::optional<std::string>*> files[] = {
      {"api5_gen_py", &s.api5_gen_py}, {"api7_gen_py", &s.api7_gen_py}, {"constants", &s.constants},
      {"constants3d", &s.constants3d}, {"help_zip", &s.help_zip},       {"ksapi", &s.ksapi},
  };
  std::string out = "{\"files\": {";
  bool first = true;
  for (const auto& [key, path] : files) {
    if (!first) out += ", ";
    first = false;
    out += json_string(key) + ": ";
    struct stat st {};
    if (*path && !(*path)->empty() && ::stat((*path)->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // Whole seconds as the interpreter's float modification time truncates them.
      double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
      out += "[" + json_string(**path) + ", " + std::to_string(static_cast<long long>(st.st_size)) + ", " +
             std::to_string(static_cast<long long>(std::trunc(mtime))) + "]";
    } else {
      out += "null";
    }
  }
  out += "}, \"schema\": " + json_string(kIndexSchemaVersion) + "}";
  return out;
}

IndexStatus read_index_meta(const std::string& db_path, const SdkSources& sources) {
  std::vector<std::pair<std::string, std::string>> meta;
  {
    Database db = Database::open_read(db_path);
    Statement st = db.prepare("SELECT key, value FROM meta");
    while (st.step()) meta.emplace_back(st.text(0), st.text(1));
  }
  auto get = [&](const char* key) -> std::optional<std::string> {
    std::optional<std::string> v;
    for (const auto& [k, val] : meta)
      if (k == key) v = val;
    return v;
  };
  IndexStatus status;
  status.db_path = db_path;
  auto counts = nlohmann::ordered_json::parse(get("counts").value_or("{}"));
  if (!counts.is_object()) throw std::invalid_argument("the index statistics are damaged");
  for (const auto& [k, v] : counts.items()) {
    if (!v.is_number_integer()) throw std::invalid_argument("the index statistics are damaged");
    status.counts.emplace_back(k, v.get<long long>());
  }
  status.total_entries = total(status.counts);
  if (sources.kompas_dir && !sources.kompas_dir->empty()) status.kompas_dir = sources.kompas_dir;
  else status.kompas_dir = get("kompas_dir");
  status.build_ms = parse_number(get("build_ms").value_or("0"));
  status.rebuilt = false;
  return status;
}

const ToolDecl kEnsureSdkIndexDecl{
    "ensure_sdk_index",
    {{"force_rebuild", "bool", false}},
    "Dict[str, Any]",
    "Makes sure a current help index exists, building it when needed, and returns its statistics.",
    AnnotationKind::Omitted};

IndexStatus ensure_sdk_index(bool force_rebuild) {
  const SdkSources sources = discover_sdk_sources();
  const std::string db_path = get_index_db_path();
  const std::string fingerprint = sources_fingerprint(sources);

  std::lock_guard<std::mutex> lock(index_lock);
  if (!force_rebuild && ready_path == db_path && is_file(db_path)) {
    // A file found current earlier that no longer reads as an index was damaged since: built anew.
    try {
      return read_index_meta(db_path, sources);
    } catch (const DatabaseError& e) {
      if (!is_index_damage(e)) throw;
    } catch (const std::invalid_argument&) {  // statistics that are no JSON or no counts
    } catch (const nlohmann::ordered_json::exception&) {
    }
    return build_index(sources, db_path, fingerprint);
  }
  if (!force_rebuild && is_file(db_path)) {
    // A file that is no index, or of other sources, is simply built anew; one that another process
    // keeps locked is neither, so that failure reaches the caller.
    try {
      std::optional<std::string> stored;
      {
        Database db = Database::open_read(db_path);
        Statement st = db.prepare("SELECT value FROM meta WHERE key='fingerprint'");
        if (st.step()) stored = st.text(0);
      }
      if (stored == fingerprint) {
        IndexStatus status = read_index_meta(db_path, sources);
        ready_path = db_path;
        return status;
      }
    } catch (const DatabaseError& e) {
      if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) throw;
    } catch (const std::exception&) {
    }
  }
  return build_index(sources, db_path, fingerprint);
}

bool is_index_damage(const DatabaseError& e) {
  switch (e.code()) {
    case SQLITE_CORRUPT: case SQLITE_NOTADB: case SQLITE_CANTOPEN: case SQLITE_IOERR: case SQLITE_FORMAT:
    case SQLITE_EMPTY: case SQLITE_SCHEMA:
      return true;
    case SQLITE_ERROR: {
      // A file that holds no tables of ours (or lost some) reads as an unknown table or column.
      const std::string_view m = e.what();
      return m.starts_with("no such table") || m.starts_with("no such column");
    }
    default:
      return false;
  }
}

}  // namespace orvela::lorebook
