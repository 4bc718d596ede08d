// SPDX-License-Identifier: MIT
// The help index database: one SQLite file with the FTS5 full-text table over all entries, rebuilt
// from the host's files only when they changed. A file is never edited: a build writes a temporary file
// beside the index and renames it over the old one, so a reader (in this process or another) opens
// either the old or the new complete file.
//
// Freshness. The file stores the sources fingerprint it was built for (the path, size and whole-second
// modification time of each source file, and the schema version). The first check in a process
// compares it with the installed files; once a path was found current or built, later calls of the
// process trust it while the file exists (one file-status query instead of opening the database).
//
// Healing. A file that SQLite finds damaged (not a database, malformed pages, tables missing) is never
// kept: ensure_sdk_index builds anew when the file it trusted fails to read, and a tool whose reading
// fails that way has the index built once more into a fresh file and reads once more. A file locked by
// another process is no damage: it is waited for and then reported busy (database.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorebook/errors.h"
#include "lorebook/sources.h"

namespace orvela::lorebook {

// Part of the fingerprint: a new value makes every existing index stale.
inline constexpr const char* kIndexSchemaVersion = "2";

// Rows stored per source, in the order "api5", "api7", "ksapi", "constants", "help" (then any other
// source in order of first appearance).
using SourceCounts = std::vector<std::pair<std::string, long long>>;

struct IndexStatus {
  std::string db_path;
  std::optional<std::string> kompas_dir;
  SourceCounts counts;
  long long total_entries = 0;
  double build_ms = 0;
  bool rebuilt = false;
};

// The fingerprint text: sorted-key JSON of the source files and the schema version.
std::string sources_fingerprint(const SdkSources& sources);

// The statistics stored in the index file at `db_path` (rebuilt false).
IndexStatus read_index_meta(const std::string& db_path, const SdkSources& sources);

// Makes sure a current index file exists, building it when it is missing, stale or unreadable, or when
// `force_rebuild`; checks and builds are one at a time in the process. A failure to find the sources,
// to read a file found current, or of any build step outside the reading of one source reaches the
// caller, leaving the previous index in place.
IndexStatus ensure_sdk_index(bool force_rebuild = false);
extern const ToolDecl kEnsureSdkIndexDecl;

// Whether a failure of the index database means the file is damaged, rather than busy, short of memory
// or refusing one statement.
bool is_index_damage(const DatabaseError& e);

// Runs `read(status)` on the index that ensure_sdk_index gives; when it fails because the file is
// damaged, builds the index anew (ensure_sdk_index(true)) and runs `read` once more, whose failure then
// reaches the caller like every other failure.
template <class Read>
auto read_index(Read&& read) {
  {
    const IndexStatus status = ensure_sdk_index();
    try {
      return read(status);
    } catch (const DatabaseError& e) {
      if (!is_index_damage(e)) throw;
    }
  }
  return read(ensure_sdk_index(true));
}

}  // namespace orvela::lorebook
