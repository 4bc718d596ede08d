// SPDX-License-Identifier: MIT
#include "lorebook/database.h"

#include "lorebook/errors.h"

namespace orvela::lorebook {

// Opens SQLite connections, runs statements on them and turns failing result codes into
// DatabaseError, with this fixed text in place of SQLite's own for lock conflicts. A statement is
// bound, stepped until no row is left, and must be reset before it is bound again. Statements must
// be destroyed before close(), which fails while one is still open.
const char* const kIndexBusyText =
    "Индекс справки KOMPAS SDK занят другим процессом (база данных заблокирована дольше 5 с). "
    "Повторите запрос позже.";

namespace {

[[noreturn]] void throw_error(int rc, const std::string& sqlite_text) {
  // The low byte is the primary code: an extended 517 (512 + 5) becomes 5, SQLITE_BUSY, so
  // variants of a lock conflict match too.
  const int code = rc & 0xFF;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw DatabaseError(code, kIndexBusyText);
  throw DatabaseError(code, sqlite_text);
}

[[noreturn]] void fail(sqlite3* db, int rc) { throw_error(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)); }

}  // namespace

Database Database::open_with(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // Even a failed open usually yields a handle that must be closed; the message is copied first
    // because its memory belongs to that handle.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw_error(rc, msg);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return Database(db);
}

Database Database::open_read(const std::string& path) { return open_with(path, SQLITE_OPEN_READONLY); }

Database Database::open_create(const std::string& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

void Database::exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw_error(rc, msg);
  }
}

void Database::close() {
  if (!db_) return;
  sqlite3* db = db_;
  // Cleared before closing, so the destructor cannot close the handle again if this throws.
  db_ = nullptr;
  int rc = sqlite3_close(db);
  if (rc != SQLITE_OK) {
    // Statements are all finalised by their owners, so this is an I/O failure; do not leak the handle.
    std::string msg = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    throw_error(rc, msg);
  }
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may die before step().
  int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc);
}

void Statement::bind(int index, long long value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

void Statement::reset() {
  // The result is ignored because it only repeats a failure step() has already thrown.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
  // Fetch the text before its byte count, since conversion to UTF-8 can change the length. NULL
  // reads as empty.
  const unsigned char* t = sqlite3_column_text(stmt_, column);
  if (!t) return std::string();
  return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

long long Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// Result columns count from 0, unlike bind parameters; with duplicate names the first wins.
int Statement::column(const std::string& name) const {
  int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i)
    if (name == sqlite3_column_name(stmt_, i)) return i;
  throw DatabaseError(SQLITE_ERROR, "no such column: " + name);
}

}  // namespace orvela::lorebook
