// SPDX-License-Identifier: MIT
#include "lorebook/errors.h"

#include <cstring>

namespace orvela::lorebook {

FileError::FileError(int error_number, std::string path)
    : std::runtime_error(std::string(std::strerror(error_number)) + ": '" + path + "'"),
      errno_(error_number),
      path_(std::move(path)) {}

}  // namespace orvela::lorebook
