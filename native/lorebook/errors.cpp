// SPDX-License-Identifier: MIT
#include "lorebook/errors.h"

#include <sqlite3.h>

namespace orvela::lorebook {

namespace {

// The class of Python's sqlite3 module that the interpreter's own driver raises for an SQLite code; null
// for an out-of-memory code, which it raises as MemoryError.
const char* sqlite_exception_name(int code) {
  switch (code) {
    case SQLITE_INTERNAL: case SQLITE_NOTFOUND: return "InternalError";
    case SQLITE_NOMEM: return nullptr;
    case SQLITE_ERROR: case SQLITE_PERM: case SQLITE_ABORT: case SQLITE_BUSY: case SQLITE_LOCKED:
    case SQLITE_READONLY: case SQLITE_INTERRUPT: case SQLITE_IOERR: case SQLITE_FULL: case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL: case SQLITE_EMPTY: case SQLITE_SCHEMA:
      return "OperationalError";
    case SQLITE_TOOBIG: return "DataError";
    case SQLITE_CONSTRAINT: case SQLITE_MISMATCH: return "IntegrityError";
    case SQLITE_MISUSE: case SQLITE_RANGE: return "InterfaceError";
    default: return "DatabaseError";
  }
}

}  // namespace

DatabaseError::DatabaseError(int code, const std::string& message)
    : ModuleFailure(sqlite_exception_name(code) ? "sqlite3" : nullptr, sqlite_exception_name(code),
                    sqlite_exception_name(code) ? ErrorKind::Runtime : ErrorKind::Memory, message),
      code_(code) {}

}  // namespace orvela::lorebook
