// SPDX-License-Identifier: MIT
// How the host writes every file it makes (documents, exports, pictures): into a temporary file beside
// the target, renamed over the target once it is complete. The temporary file is created anew
// (O_CREAT | O_EXCL | O_NOFOLLOW) under a name nobody can guess, so a link or a file another user with
// write access to the folder planted there is never written through; it gets the mode an ordinary new
// file would (0666 less the umask), and it is removed when the write fails, so a failed write (a full
// disk, a file size limit) leaves nothing beside the target and the target as it was.
#pragma once

#include <functional>
#include <string>

namespace hostsim::files {

// Writes `target` through a temporary file: `write` gets the temporary file open for writing and a path
// that opens that same file (for writers that take a path rather than a descriptor) and answers
// whether it wrote everything. False when the file could not be created, written or put in place.
bool replace_file(const std::string& target, const std::function<bool(int fd, const std::string& path)>& write);

// replace_file with `text` as the whole content.
bool replace_file_text(const std::string& target, const std::string& text);

}  // namespace hostsim::files
