// SPDX-License-Identifier: MIT
#include "sheetlens/drawing_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform.h"

namespace orvela::sheetlens {

std::string drawings_dir() {
  std::string dir = platform::temp_dir() + "/orvela_drawings";
  platform::ensure_private_dir(dir, "drawings folder");
  return dir;
}

static std::string_view last_component(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string base_name(std::string_view path) {
  std::string_view name = last_component(path);
  size_t dot = name.find_last_of('.');
  size_t first = name.find_first_not_of('.');
  // Python's splitext: leading points belong to the name, not to an extension.
  if (dot == std::string_view::npos || first == std::string_view::npos || dot < first) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string folder_of(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return "";
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string lower_extension(std::string_view path) {
  std::string_view name = last_component(path);
  std::string stem = base_name(name);
  std::string ext(name.substr(stem.size()));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static std::string random_suffix() {
  unsigned char raw[12];
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (unsigned char c : raw) s += digits[c % 36];
  return s;
}

void write_file_replacing(const std::string& path, std::string_view bytes) {
  std::string dir = folder_of(path);
  std::string tmp = (dir.empty() ? std::string() : dir + "/") + "." + base_name(path) + ".tmp-" + random_suffix();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Не удалось записать файл '" + path + "': " + std::strerror(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("Не удалось записать файл '" + path + "': " + std::strerror(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("Не удалось записать файл '" + path + "': " + std::strerror(e));
  }
}

}  // namespace orvela::sheetlens
