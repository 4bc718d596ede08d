// SPDX-License-Identifier: MIT
// The failure kinds of the help index, as plain C++ exceptions. The binding turns each into the Python
// exception a caller of the tools expects: a bad request into ValueError, a file problem into the OSError
// subclass of its errno, a syntax fault of a wrapper module into SyntaxError, a database fault into the
// matching class of Python's sqlite3 module and a damaged archive into zipfile.BadZipFile.
#pragma once

#include <stdexcept>
#include <string>

namespace orvela::lorebook {

// A request the tool refuses (empty name, empty question); the message is the Russian text for the model.
class InvalidRequest : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A file that cannot be opened or read; `error_number` is the errno of the failed call.
class FileError : public std::runtime_error {
 public:
  FileError(int error_number, std::string path);
  int error_number() const { return errno_; }
  const std::string& path() const { return path_; }

 private:
  int errno_;
  std::string path_;
};

// Text that is not valid Python source.
class SourceSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure reported by SQLite; `code` is its primary result code.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// An archive that cannot be opened as ZIP, or a member of it that cannot be read.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orvela::lorebook
