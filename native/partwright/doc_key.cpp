// SPDX-License-Identifier: MIT
// Document keys from the texts of a document's path and name.
#include "partwright/doc_key.h"

#include "common/pycompat.h"

namespace orvela::partwright {

std::optional<std::string> doc_key_from_path(std::string_view path_name) {
  std::string p = py_strip(path_name);
  if (p.empty()) return std::nullopt;
  return py_ntpath_normcase(p);
}

std::optional<std::string> doc_key_from_name(std::string_view name) {
  std::string n = py_strip(name);
  if (n.empty()) return std::nullopt;
  return py_lower(n);
}

}  // namespace orvela::partwright
