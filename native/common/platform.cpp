// SPDX-License-Identifier: MIT
#include "common/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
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

}  // namespace orvela::platform
