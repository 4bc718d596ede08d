// SPDX-License-Identifier: MIT
// A thin owner of SQLite connections and statements for the help index: every handle is closed on
// every path, and every failure becomes a DatabaseError carrying SQLite's code and message.
//
// Another process may hold the index file locked (a reader of its own, or a writer inside BEGIN
// EXCLUSIVE): every connection waits for the lock up to kBusyTimeoutMs, and a lock held longer is
// reported as the Russian kIndexBusyText under SQLite's "busy" code.
#pragma once

#include <sqlite3.h>

#include <string>

namespace orvela::lorebook {

inline constexpr int kBusyTimeoutMs = 5000;
extern const char* const kIndexBusyText;

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds parameter `index` (counted from 1).
  void bind(int index, const std::string& value);
  void bind(int index, long long value);
  // Runs to the next row; false when the statement is done.
  bool step();
  void reset();

  std::string text(int column) const;
  long long integer(int column) const;
  // The index of the result column called `name`; throws when there is none.
  int column(const std::string& name) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Opens an existing file for reading only.
  static Database open_read(const std::string& path);
  // Opens a file for writing, creating it when missing.
  static Database open_create(const std::string& path);

  Database(Database&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs a script of one or more statements.
  void exec(const std::string& sql);
  Statement prepare(const std::string& sql) { return Statement(db_, sql); }
  // Closes the connection now, reporting a failure to close.
  void close();
  // The longest LIKE pattern, in bytes, this connection accepts; a longer one fails the statement.
  int like_pattern_limit() const { return sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1); }

 private:
  static Database open_with(const std::string& path, int flags);
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace orvela::lorebook
