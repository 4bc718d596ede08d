// SPDX-License-Identifier: MIT
// flock rather than fcntl locks: flock locks belong to the open file, so two loggers of one process that
// share a folder also exclude each other, and closing the descriptor releases the lock. Where a file
// system has no locks, lines are still written (a single O_APPEND write), since losing records would be
// worse than the rare interleave.
#include "trailkeep/append_file.h"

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

bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// posixpath.split: the head keeps no trailing slashes unless it is all slashes.
std::pair<std::string, std::string> split_path(const std::string& p) {
  const size_t i = p.rfind('/') + 1;  // 0 when there is no slash
  std::string head = p.substr(0, i), tail = p.substr(i);
  if (!head.empty() && head.find_first_not_of('/') != std::string::npos) {
    while (!head.empty() && head.back() == '/') head.pop_back();
  }
  return {head, tail};
}

}  // namespace

OsError::OsError(int err, std::optional<std::string> filename)
    : std::runtime_error(std::strerror(err) + (filename ? ": '" + *filename + "'" : std::string())),
      err(err),
      filename(std::move(filename)) {}

void make_dirs(const std::string& dir) {
  auto [head, tail] = split_path(dir);
  if (tail.empty()) std::tie(head, tail) = split_path(head);
  if (!head.empty() && !tail.empty() && !exists(head)) {
    try {
      make_dirs(head);
    } catch (const OsError& e) {
      // Another process created it meanwhile.
      if (e.err != EEXIST) throw;
    }
    if (tail == ".") return;
  }
  // Whatever mkdir reports (EEXIST, or EACCES and EROFS, which some systems put first), a folder that is
  // there is success.
  if (::mkdir(dir.c_str(), 0777) != 0) {
    const int err = errno;
    if (!is_dir(dir)) throw OsError(err, dir);
  }
}

AppendFile::AppendFile(const std::string& dir, const std::string& path) : path_(path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  // An empty folder name would open the file in the current folder; it is refused as a folder instead.
  if (!dir.empty()) fd_ = ::open(path.c_str(), kFlags, 0666);
  if (fd_ >= 0) return;
  // The open failed (or was not tried): create the folder, whose own error comes first, then retry.
  make_dirs(dir);
  fd_ = ::open(path.c_str(), kFlags, 0666);
  if (fd_ < 0) throw OsError(errno, path);
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::append(std::string_view line) {
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  size_t done = 0;
  int err = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) {
      err = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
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
