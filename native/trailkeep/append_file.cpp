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

// The size of the file and whether it ends inside a line: a writer killed in the middle of its record
// left a fragment. `hint` is a guess of the size: reading from just before it up to the end in one call
// gives the last byte whenever fewer bytes than asked for come back; else, or without a guess, the size
// is asked for first. A file that cannot be read back (opened for writing only) is taken to end in a
// line break. -1 when the size cannot be read.
off_t file_end(int fd, off_t hint, bool& inside_line) {
  inside_line = false;
  if (hint > 0) {
    char tail[64];
    const ssize_t n = ::pread(fd, tail, sizeof tail, hint - 1);
    if (n > 0 && static_cast<size_t>(n) < sizeof tail) {
      inside_line = tail[n - 1] != '\n';
      return hint - 1 + n;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  char last = '\n';
  inside_line = st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
  return st.st_size;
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

void AppendFile::append(std::string_view line, off_t& end) {
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool inside_line = false;
  const off_t size = file_end(fd_, end, inside_line);
  end = 0;
  size_t done = 0;
  // The fragment of a killed writer is ended first, so that this record starts a line of its own and
  // parses; the fragment itself stays, as the only line a reader must skip.
  int err = inside_line ? write_all(fd_, "\n", done) : 0;
  const size_t mended = done;
  if (!err) err = write_all(fd_, line, done);
  if (err) {
    // Still under the lock, so the last bytes of the file are ours.
    struct stat st {};
    if (done > 0 && ::fstat(fd_, &st) == 0 && st.st_size >= static_cast<off_t>(done))
      (void)!::ftruncate(fd_, st.st_size - static_cast<off_t>(done));
    throw OsError(err, std::nullopt);
  }
  // The lock goes with the descriptor, which close() releases right after: no call of its own.
  if (size >= 0) end = size + static_cast<off_t>(mended + done);
}

void AppendFile::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw OsError(errno, std::nullopt);
}

}  // namespace orvela::trailkeep
