// SPDX-License-Identifier: MIT
#include "keyguard/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/platform.h"

namespace orvela::keyguard {

namespace {

// Replaces a file in one step: the content goes to a temporary sibling, is flushed, and is renamed
// over the target, so a failure before the rename leaves the target as it was. Errors carry the
// target's path, not the temporary one.
[[noreturn]] void fail(int err, const std::string& path) {
  throw std::system_error(err, std::generic_category(), path);
}

}  // namespace

void write_private_file(const std::string& path, std::string_view content) {
  platform::TemporaryFile tmp = platform::create_temporary_sibling(path);
  auto abandon = [&](int err) {
    ::close(tmp.fd);
    ::unlink(tmp.path.c_str());
    fail(err, path);
  };
  if (::fchmod(tmp.fd, 0600) != 0) abandon(errno);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(tmp.fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress sets no errno, so it is reported as EIO instead of looping
    // forever.
    if (n <= 0) abandon(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  if (::fsync(tmp.fd) != 0) abandon(errno);
  // abandon() is not used from here on, as it would close the descriptor a second time.
  if (::close(tmp.fd) != 0) {
    int err = errno;
    ::unlink(tmp.path.c_str());
    fail(err, path);
  }
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.path.c_str());
    fail(err, path);
  }
  // The rename itself lasts once the folder is flushed as well.
  std::string dir = path.rfind('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
  // The target is already replaced by now, so a folder that cannot be opened or flushed is not
  // reported as a failure.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace orvela::keyguard
