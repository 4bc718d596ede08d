// SPDX-License-Identifier: MIT
// Document paths: abspath/normpath as Python writes them, the host's path comparison, and temporary
// files beside a save target.
#include "partwright/document_paths.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "common/pycompat.h"

namespace orvela::partwright {

namespace {

// posixpath.normpath.
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  size_t initial = 0;
  if (path[0] == '/') initial = (path.size() > 1 && path[1] == '/' && (path.size() < 3 || path[2] != '/')) ? 2 : 1;
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view comp = path.substr(i, j - i);
    if (!comp.empty() && comp != ".") {
      if (comp != ".." || (initial == 0 && parts.empty()) || (!parts.empty() && parts.back() == "..")) {
        parts.push_back(comp);
      } else if (!parts.empty()) {
        parts.pop_back();
      }
    }
    i = j + 1;
  }
  std::string out(initial, '/');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

}  // namespace

std::string absolute_path(std::string_view path) {
  if (!path.empty() && path[0] == '/') return normalize_path(path);
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return normalize_path(cwd + "/" + std::string(path));
}

std::string parent_folder(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  std::string_view head = path.substr(0, slash + 1);
  // Trailing slashes go, unless the folder is the root itself.
  size_t end = head.size();
  while (end > 1 && head[end - 1] == '/') --end;
  if (head.find_first_not_of('/') == std::string_view::npos) return std::string(head);
  return std::string(head.substr(0, end));
}

bool same_document_file(std::string_view a, std::string_view b) {
  return py_ntpath_normcase(a) == py_ntpath_normcase(b);
}

}  // namespace orvela::partwright
