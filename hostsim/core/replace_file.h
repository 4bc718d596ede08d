// SPDX-License-Identifier: MIT
// How the host writes every file it makes (documents, exports, pictures, its library registry): through
// the one writer of the floor (common/replace_file.h), into a new file beside the target under a name
// nobody can guess (O_CREAT | O_EXCL | O_NOFOLLOW), so nothing another user planted in the folder is
// written through; flushed with its folder and renamed over the target once complete, and removed when
// the write fails, so a failed write (a full disk, a file size limit) leaves nothing beside the target
// and the target as it was.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "common/replace_file.h"

namespace hostsim::files {

// Writes `target` through a new file of `mode` (less the umask; documents and exports the usual 0666):
// `write` gets the file open for writing and a path that opens that same file (for writers that take a
// path rather than a descriptor) and answers whether it wrote everything. False when the file could not
// be created, written or put in place; `error`, when given, then receives the errno (EIO when the
// writer gave up without one).
bool replace_file(const std::string& target, const std::function<bool(int fd, const std::string& path)>& write,
                  mode_t mode = orvela::platform::kUsualFileMode, int* error = nullptr);

// replace_file with `text` as the whole content.
bool replace_file_text(const std::string& target, const std::string& text,
                       mode_t mode = orvela::platform::kUsualFileMode, int* error = nullptr);

}  // namespace hostsim::files
