// SPDX-License-Identifier: MIT
// Document paths: the host's path comparison.
#include "partwright/document_paths.h"

#include "common/pycompat.h"

namespace orvela::partwright {

bool same_document_file(std::string_view a, std::string_view b) {
  return py_ntpath_normcase(a) == py_ntpath_normcase(b);
}

}  // namespace orvela::partwright
