// SPDX-License-Identifier: MIT
// Failures of plain C++ logic that stand for a Python exception kind the standard exceptions do not
// name. The logic throws them without knowing Python; the tooling layer's one error map
// (tooling/py_errors.h) raises each as its Python exception, so every module reports an operating-system
// error, a database fault or an unencodable text the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvela {

// The builtin Python exception a KindFailure stands for.
enum class ErrorKind {
  Type,           // TypeError
  Value,          // ValueError
  Recursion,      // RecursionError
  Syntax,         // SyntaxError
  Memory,         // MemoryError
  Runtime,        // RuntimeError
  Permission,     // PermissionError with the message alone (no errno: a refusal of ours, not of a call)
  FileNotFound,   // FileNotFoundError with the message alone (a file a reader was given is not there)
  OS,             // OSError with the message alone (a file there that cannot be read as what it should be)
  UnicodeEncode,  // UnicodeEncodeError("utf-8", text, start, end, message)
};

// A failure of kind `kind`. For UnicodeEncode, `text` is the whole text being encoded and [start, end)
// the run that cannot be encoded, counted in code points, as the interpreter reports them.
class KindFailure : public std::runtime_error {
 public:
  KindFailure(ErrorKind kind, const std::string& message) : std::runtime_error(message), python_kind(kind) {}
  ErrorKind python_kind;
  std::string text;
  size_t start = 0;
  size_t end = 0;
};

// An operating-system error: `err` is the errno of the failed call and `filename`, when the interpreter
// would name one, the file it concerns (which may be the empty path). Raised as the OSError subclass the
// interpreter picks for the errno (FileNotFoundError, PermissionError...), with the file name.
class OsFailure : public std::runtime_error {
 public:
  OsFailure(int err, std::optional<std::string> filename);
  int err;
  std::optional<std::string> filename;
};

// A failure raised as the class `cls` of the Python module `module` (sqlite3.OperationalError,
// zipfile.BadZipFile); as `fallback` when the module or the class is missing, or when `module` is null.
class ModuleFailure : public std::runtime_error {
 public:
  ModuleFailure(const char* module, const char* cls, ErrorKind fallback, const std::string& message)
      : std::runtime_error(message), module(module), cls(cls), fallback(fallback) {}
  const char* module;
  const char* cls;
  ErrorKind fallback;
};

}  // namespace orvela
