// SPDX-License-Identifier: MIT
// Writing a private file so that a reader (or a crash) never sees half of it: the content goes to a new
// temporary file in the same folder, is flushed to the disk, and the temporary file is renamed over
// the target, mode 0600. A write that fails or is killed midway leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

namespace orvela::keyguard {

// Replaces `path` with `content` as above. Throws std::system_error (the errno, the path) when the folder
// or the disk refuses; the temporary file is then removed.
void write_private_file(const std::string& path, std::string_view content);

}  // namespace orvela::keyguard
