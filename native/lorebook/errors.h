// SPDX-License-Identifier: MIT
// The failure kinds of the help index, as plain C++ exceptions. Each is one of the kinds of the common
// error map (common/errors.h), so it reaches a caller of the tools as the Python exception expected: a
// bad request as ValueError, a file problem as the OSError subclass of its errno, a syntax fault of a
// wrapper module as SyntaxError, a database fault as the matching class of Python's sqlite3 module and a
// damaged archive as zipfile.BadZipFile.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "common/errors.h"

namespace orvela::lorebook {

// A request the tool refuses (empty name, empty question); the message is the Russian text for the model.
class InvalidRequest : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A file that cannot be opened or read; `error_number` is the errno of the failed call.
class FileError : public OsFailure {
 public:
  FileError(int error_number, std::string path) : OsFailure(error_number, std::move(path)) {}
  int error_number() const { return err; }
  const std::string& path() const { return *filename; }
};

// Text that is not valid Python source.
class SourceSyntaxError : public KindFailure {
 public:
  explicit SourceSyntaxError(const std::string& message) : KindFailure(ErrorKind::Syntax, message) {}
};

// A failure reported by SQLite; `code` is its primary result code. Raised as the class of Python's sqlite3
// module that the interpreter's own driver raises for the code (MemoryError for SQLITE_NOMEM).
class DatabaseError : public ModuleFailure {
 public:
  DatabaseError(int code, const std::string& message);
  int code() const { return code_; }

 private:
  int code_;
};

// An archive that cannot be opened as ZIP, or a member of it that cannot be read.
class ArchiveError : public ModuleFailure {
 public:
  explicit ArchiveError(const std::string& message)
      : ModuleFailure("zipfile", "BadZipFile", ErrorKind::Runtime, message) {}
};

}  // namespace orvela::lorebook
