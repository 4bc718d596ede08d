// SPDX-License-Identifier: MIT
#include "common/errors.h"

#include <cstring>
#include <utility>

namespace orvela {

// Composes the strerror text plus any quoted filename in the base initializer, which runs before
// the member moves filename away.
OsFailure::OsFailure(int err, std::optional<std::string> filename)
    : std::runtime_error(std::strerror(err) + (filename ? ": '" + *filename + "'" : std::string())),
      err(err),
      filename(std::move(filename)) {}

}  // namespace orvela
