// SPDX-License-Identifier: MIT
#include "common/pypath.h"

#include <cerrno>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "common/errors.h"

namespace orvela {

namespace {

// stat follows symbolic links, so a link to a folder counts as one.
bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Any stat failure reads as absent, including a dangling link or a parent that may not be
// searched.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string py_normpath(std::string_view path) {
  if (path.empty()) return ".";
  size_t initial = 0;
  // "//a" keeps two slashes, while "/a" and "///a" keep one.
  if (path[0] == '/') initial = (path.size() > 1 && path[1] == '/' && (path.size() < 3 || path[2] != '/')) ? 2 : 1;
  std::vector<std::string_view> parts;
  // The last component ends at path.size(), which sets i one past it and stops the loop.
  for (size_t i = 0; i <= path.size();) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    // A ".." is kept only where nothing can cancel it: "a/../../b" gives "../b", but in "/../b" it
    // is dropped, since the root has no parent.
    if (comp != ".." || (initial == 0 && parts.empty()) || (!parts.empty() && parts.back() == "..")) {
      parts.push_back(comp);
    } else if (!parts.empty()) {
      parts.pop_back();
    }
  }
  std::string out(initial, '/');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string py_join(std::string_view a, std::string_view b) {
  if (!b.empty() && b[0] == '/') return std::string(b);
  if (a.empty() || a.back() == '/') return std::string(a) + std::string(b);
  return std::string(a) + "/" + std::string(b);
}

std::pair<std::string, std::string> py_split(std::string_view path) {
  const size_t i = path.rfind('/') + 1;  // 0 when there is no slash
  std::string head(path.substr(0, i)), tail(path.substr(i));
  if (head.find_first_not_of('/') != std::string::npos) {
    while (!head.empty() && head.back() == '/') head.pop_back();
  }
  return {head, tail};
}

std::string py_dirname(std::string_view path) { return py_split(path).first; }

std::string py_abspath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return py_normpath(path);
  std::string cwd;
  // ERANGE means the buffer was too small, so it doubles until the path and its terminator fit.
  for (size_t size = 256;; size *= 2) {
    cwd.resize(size);
    if (::getcwd(cwd.data(), size)) break;
    if (errno != ERANGE) return py_normpath(path);
  }
  cwd.resize(cwd.find('\0'));
  return py_normpath(py_join(cwd, path));
}

void py_makedirs(const std::string& folder, unsigned mode) {
  auto [head, tail] = py_split(folder);
  // A trailing slash leaves the tail empty: "a/b/" splits into "a/b" and "", and the second split
  // gives "a" and "b".
  if (tail.empty()) std::tie(head, tail) = py_split(head);
  if (!head.empty() && !tail.empty() && !exists(head)) {
    try {
      py_makedirs(head);
    } catch (const OsFailure& e) {
      // Another process created it meanwhile.
      if (e.err != EEXIST) throw;
    }
    // For "a/." the recursion has just made "a", so nothing is left to create.
    if (tail == ".") return;
  }
  // Whatever mkdir reports (EEXIST, or EACCES and EROFS, which some systems put first), a folder that is
  // there is success.
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0) {
    // Saved first because the stat inside is_dir can overwrite errno.
    const int err = errno;
    if (!is_dir(folder)) throw OsFailure(err, folder);
  }
}

}  // namespace orvela
