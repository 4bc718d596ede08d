// SPDX-License-Identifier: MIT
// flock rather than fcntl locks: flock locks belong to the open file, so two loggers of one process that
// share a folder also exclude each other, and closing the descriptor releases the lock. Where a file
// system has no locks, lines are still written (a single O_APPEND write), since losing records would be
// worse than the rare interleave.
//
// A writer killed inside a large write leaves the start of its line without a line break. Under the lock
// every writer looks at the last byte first and ends such a fragment with a line break, so the next record
// is never glued to it: the file may hold a torn line, but every record after it stays whole.
#include "trailkeep/append_file.h"

#include "common/pypath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace orvela::trailkeep {

namespace {

// Opens for appending, with reading as well where the file allows it, so the last byte can be checked;
// a file we may only write is still appended to.
int open_for_append(const std::string& path) {
  constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC;
  // The records hold the user's prompts, tool arguments and document paths: a file made here is the
  // user's alone. A file already there keeps its mode.
  int fd = ::open(path.c_str(), O_RDWR | kFlags, 0600);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | kFlags, 0600);
  return fd;
}

// Writes all of `data`; 0 or the errno of the failed write. `done` counts the bytes written.
int write_all(int fd, std::string_view data, size_t& done) {
  done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Whether the file ends inside a line: a writer killed in the middle of its record left a fragment.
// A file that cannot be read back (opened for writing only) is taken to end in a line break.
bool ends_inside_line(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) return false;
  char last = '\n';
  return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

}  // namespace

AppendFile::AppendFile(const std::string& dir, const std::string& path) : path_(path) {
  // An empty folder name would open the file in the current folder; it is refused as a folder instead.
  if (!dir.empty()) fd_ = open_for_append(path);
  if (fd_ >= 0) return;
  // The open failed (or was not tried): create the folder, whose own error comes first, then retry. A
  // folder made here is the user's alone, as the records in it are.
  py_makedirs(dir, 0700);
  fd_ = open_for_append(path);
  if (fd_ < 0) throw OsError(errno, path);
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::append(std::string_view line) {
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  size_t done = 0;
  // The fragment of a killed writer is ended first, so that this record starts a line of its own and
  // parses; the fragment itself stays, as the only line a reader must skip.
  int err = ends_inside_line(fd_) ? write_all(fd_, "\n", done) : 0;
  if (!err) err = write_all(fd_, line, done);
  if (err) {
    // Still under the lock, so the last bytes of the file are ours.
    struct stat st {};
    if (done > 0 && ::fstat(fd_, &st) == 0 && st.st_size >= static_cast<off_t>(done))
      (void)!::ftruncate(fd_, st.st_size - static_cast<off_t>(done));
    throw OsError(err, std::nullopt);
  }
  ::flock(fd_, LOCK_UN);
}

void AppendFile::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw OsError(errno, std::nullopt);
}

}  // namespace orvela::trailkeep
