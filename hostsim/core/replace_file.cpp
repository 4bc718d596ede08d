// SPDX-License-Identifier: MIT
#include "core/replace_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostsim::files {
namespace {

// Twelve letters and digits from the kernel's random source: 62^12 names, none of them guessable.
std::string random_suffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[12];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  std::string out;
  for (unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
  return out;
}

// A new temporary file beside `target`, open for writing; -1 when none could be made.
int create_temporary(const std::string& target, std::string* name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string suffix = random_suffix();
    if (suffix.empty()) return -1;
    *name = target + ".tmp" + suffix;
    int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

mode_t usual_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool replace_file(const std::string& target, const std::function<bool(int fd, const std::string& path)>& write) {
  std::string temporary;
  int fd = create_temporary(target, &temporary);
  if (fd < 0) return false;
  // The descriptor's own name in /proc opens this very file even if the folder's entry were swapped.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::access(self.c_str(), F_OK) != 0) self = temporary;
  bool ok = false;
  try {
    ok = write(fd, self);
  } catch (...) {
    ok = false;
  }
  ok = ok && ::fchmod(fd, usual_mode()) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool replace_file_text(const std::string& target, const std::string& text) {
  return replace_file(target, [&](int fd, const std::string&) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  });
}

}  // namespace hostsim::files
