// SPDX-License-Identifier: MIT
#include "common/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvela::platform {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

void ensure_private_dir(const std::string& path, const char* what) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error(std::string("cannot create ") + what + " " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    throw std::runtime_error(std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode))
    throw std::runtime_error(std::string(what) + " " + path + " is not a folder");
  if (st.st_uid != ::geteuid())
    throw std::runtime_error(std::string(what) + " " + path + " belongs to another user");
  if (st.st_mode & 077) {
    // Ours but open to others (an older umask, a copy): close it rather than trust it.
    if (::chmod(path.c_str(), 0700) != 0)
      throw std::runtime_error(std::string(what) + " " + path + " is open to other users");
  }
}

static std::string system_tmp() {
  auto t = env("TMPDIR");
  if (t && !t->empty()) return *t;
  return "/tmp";
}

std::string temp_dir() {
  std::string dir = system_tmp() + "/orvela-" + std::to_string(::geteuid());
  ensure_private_dir(dir, "temporary folder");
  return dir;
}

std::string com_dir() {
  std::string dir = com_dir_path();
  ensure_private_dir(dir, "automation folder");
  return dir;
}

std::string com_dir_path() {
  std::string dir;
  if (auto d = env("ORVELA_COM_DIR"); d && !d->empty()) {
    dir = *d;
  } else if (auto x = env("XDG_RUNTIME_DIR"); x && !x->empty()) {
    dir = *x + "/orvela-com";
  } else {
    dir = system_tmp() + "/orvela-com-" + std::to_string(::geteuid());
  }
  return dir;
}

std::string map_windows_path(const std::string& path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return path;
  std::string root = env("ORVELA_DRIVE_ROOT").value_or("/mnt");
  std::string out = root + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
  std::string rest = path.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (!rest.empty() && rest[0] != '/') out += '/';
  return out + rest;
}

namespace {

// Twelve letters and digits from the kernel's random source (a seeded generator only when that fails),
// about 62 bits: a name that cannot be guessed in advance.
std::string random_word() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[12];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string word;
  for (unsigned char b : bytes) word += kLetters[b % 36];
  return word;
}

}  // namespace

TemporaryFile create_temporary_sibling(std::string_view target, unsigned mode) {
  const size_t slash = target.rfind('/');
  const std::string name(target.substr(slash + 1));
  const std::string prefix(slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1));
  // A name already taken (by chance or by someone who planted a file or a link) is passed over; any
  // other refusal of the folder is the caller's to report.
  for (int attempt = 0;; ++attempt) {
    std::string candidate = prefix + "~orvela-" + random_word() + "-" + name;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
    if (fd >= 0) return {std::move(candidate), fd};
    if (errno != EEXIST || attempt >= 100) throw std::system_error(errno, std::generic_category(), std::string(target));
  }
}

}  // namespace orvela::platform
