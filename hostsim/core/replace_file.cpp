// SPDX-License-Identifier: MIT
#include "core/replace_file.h"

#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace hostsim::files {

// Runs a caller's writer on a new file and commits it over the target only when the writer answers
// true; otherwise the FileReplacement goes out of scope uncommitted.
bool replace_file(const std::string& target, const std::function<bool(int fd, const std::string& path)>& write,
                  mode_t mode, int* error) {
  // EIO stands whenever the writer answers false or throws, because the inner handler swallows its
  // exception; only a system_error from the replacement itself supplies another errno.
  int err = EIO;
  try {
    orvela::platform::FileReplacement file(target, mode, orvela::platform::FlushKind::file_and_folder);
    // The descriptor's own name in /proc opens this very file even if the folder's entry were swapped.
    std::string self = "/proc/self/fd/" + std::to_string(file.fd());
    // Without a usable /proc entry the writer gets the file's ordinary path.
    if (::access(self.c_str(), F_OK) != 0) self = file.path();
    bool wrote = false;
    try {
      wrote = write(file.fd(), self);
    } catch (...) {
      wrote = false;
    }
    if (wrote) {
      file.commit();
      return true;
    }
  } catch (const std::system_error& e) {
    err = e.code().value();
  }
  if (error) *error = err;
  return false;
}

bool replace_file_text(const std::string& target, const std::string& text, mode_t mode, int* error) {
  return replace_file(
      target,
      [&](int fd, const std::string&) {
        size_t done = 0;
        while (done < text.size()) {
          ssize_t n = ::write(fd, text.data() + done, text.size() - done);
          if (n < 0 && errno == EINTR) continue;
          // A short write advances done and loops, but 0 counts as failure, as retrying it might
          // never end.
          if (n <= 0) return false;
          done += static_cast<size_t>(n);
        }
        return true;
      },
      mode, error);
}

}  // namespace hostsim::files
