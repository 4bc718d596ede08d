// SPDX-License-Identifier: MIT
#include "common/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/platform.h"

namespace orvela::platform {

namespace {

// The folder part of `path` ("." for a bare name), to be flushed after a rename in it.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

mode_t current_umask() {
  // /proc/self/status carries "Umask:" since Linux 4.7; the umask() round trip is the fallback, whose
  // brief zero mask another thread could catch.
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

FileReplacement::FileReplacement(std::string_view target, mode_t mode, FlushKind flush)
    : target_(target), mode_(mode), flush_(flush) {
  TemporaryFile file = create_temporary_sibling(target, kPrivateFileMode);
  path_ = std::move(file.path);
  fd_ = file.fd;
}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::abandon() noexcept {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Whatever bears the name now (a folder, when another writer made one there) goes.
  std::remove(path_.c_str());
}

void FileReplacement::fail(int err) {
  abandon();
  throw std::system_error(err, std::generic_category(), target_);
}

void FileReplacement::write(std::string_view bytes) {
  if (fd_ < 0) fail(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void FileReplacement::hand_over() {
  if (fd_ < 0) return;
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) fail(errno);
}

void FileReplacement::commit() {
  if (done_) fail(EBADF);
  if (fd_ < 0) {
    // Filled by another process: what now bears the name must still be a plain file of ours.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail(errno == ELOOP ? EPERM : errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) fail(EPERM);
  }
  if (::fchmod(fd_, mode_ & ~current_umask() & 07777) != 0) fail(errno);
  if (flush_ == FlushKind::file_and_folder && ::fsync(fd_) != 0) fail(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) fail(errno);
  if (::rename(path_.c_str(), target_.c_str()) != 0) fail(errno);
  done_ = true;
  if (flush_ == FlushKind::file_and_folder) {
    // The rename lasts only once the folder is on the disk too; the file is in place either way.
    const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
}

void replace_file(std::string_view target, std::string_view content, mode_t mode, FlushKind flush) {
  FileReplacement file(target, mode, flush);
  file.write(content);
  file.commit();
}

}  // namespace orvela::platform
