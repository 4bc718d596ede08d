// SPDX-License-Identifier: MIT
// Appending whole lines to a dataset file that several processes share: the panel, the command-line
// client and the tool server may all log into the same folder at once. Each line goes out in one write on
// a descriptor opened for appending, under an exclusive advisory lock of the file, so a large record never
// interleaves with another writer's line, and a failed write takes its partial line back out.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/errors.h"

namespace orvela::trailkeep {

// An operating-system error with the errno and, when the interpreter would name one, the file it concerns
// (which may be the empty path): the common error map's kind, raised as the OSError subclass of its errno.
using OsError = OsFailure;

// One dataset file opened for appending, created (mode 0666 less the umask) when missing.
class AppendFile {
 public:
  // Opens `path`, first creating `dir` (the folder `path` lies in) when it is missing, as os.makedirs
  // does (py_makedirs, common/pypath.h); a folder removed between writes comes back. Throws OsError from
  // the folder creation or the open.
  AppendFile(const std::string& dir, const std::string& path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Appends `line` (its line end included) as one unit under the file's exclusive lock, first ending with
  // a line break a fragment that a killed writer left at the end of the file. On failure the bytes of
  // `line` already written are cut off again, so the file keeps only whole lines. Throws OsError.
  //
  // `end` is where the file ended after the caller's last append to it (0 when unknown): the last byte
  // is then read in one call where nobody wrote much since, and `end` is set anew. The lock is held
  // until close(), which follows at once.
  void append(std::string_view line, off_t& end);

  // Closes the file, releasing its lock and reporting a failed close. Throws OsError.
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace orvela::trailkeep
