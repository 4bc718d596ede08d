// SPDX-License-Identifier: MIT
// Trust in the files of the per-user folders. Another user cannot write into a folder of ours that is
// mode 0700, but such a folder may have been open before it was closed (an older umask, a copy), and
// what was planted then stays. So a file read from a per-user folder is trusted only when it, and every
// folder between it and the per-user folder, belongs to us, is not a link, and is not writable by group
// or others; anything else is treated as absent and, where it is ours to decide, removed.
#pragma once

#include <optional>
#include <string>

#include "common/errors.h"

namespace orvela::privfile {

// A per-user folder that cannot be used: it belongs to another user, is a link or is not a folder.
// what() is the Russian message naming the folder and the reason; the error map raises it as
// PermissionError, whichever call met it.
class FolderRefused : public KindFailure {
 public:
  FolderRefused(std::string folder, std::string reason);
  const std::string& folder() const { return folder_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string folder_;
  std::string reason_;
};

// Why `path` may not be trusted as a file (or, with `folder`, as a folder) of ours: a Russian reason,
// or nullopt when it may. A missing path is nullopt too (nothing to distrust).
std::optional<std::string> distrust_reason(const std::string& path, bool folder);

// Whether `path` and every folder above it up to and including `root` pass distrust_reason. `path`
// must lie inside `root`; a path outside it is never trusted.
bool trusted_under(const std::string& path, const std::string& root);

enum class ReadKind { Read, Missing, Untrusted };
struct ReadResult {
  ReadKind kind = ReadKind::Missing;
  std::string text;
};
// Reads `path` without following a link, checking the opened file itself (no window between check and
// read): ours, a regular file, not writable by group or others.
ReadResult read_private(const std::string& path);

// platform::ensure_private_dir(folder), with a refusal (another user's folder, a link, not a folder)
// thrown as FolderRefused naming the folder and the reason; other failures pass unchanged.
void ensure_folder(const std::string& folder, const char* what);

}  // namespace orvela::privfile
