// SPDX-License-Identifier: MIT
// Platform facts the modules take from Windows, answered on Linux: the per-user temporary folder, the
// per-user folder of the automation runtime, and Windows drive paths mapped onto a folder tree.
// Shared temporary folders on Linux are open to every user, so ours are created per user, mode 0700,
// and refused when somebody else owns them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvela::platform {

// The per-user temporary folder (the Windows %TEMP%): $TMPDIR (else /tmp) joined with "orvela-<uid>",
// created with mode 0700. Throws std::runtime_error when it exists but belongs to another user or is
// open to others.
std::string temp_dir();

// The per-user folder of the automation runtime (running objects, class registry, sockets):
// $ORVELA_COM_DIR when set, else $XDG_RUNTIME_DIR/orvela-com, else "orvela-com-<uid>" in the system
// temporary folder; created 0700 and owner-checked like temp_dir().
std::string com_dir();
// The path com_dir() answers, without creating or checking it.
std::string com_dir_path();

// Creates `path` (and its parents) when missing and checks that the current user owns it and that
// nobody else may enter it; `what` names the folder in the error.
void ensure_private_dir(const std::string& path, const char* what);

// Maps a Windows path "X:\a\b" onto this machine: $ORVELA_DRIVE_ROOT (default "/mnt") + "/x/a/b".
// Any other text is returned unchanged.
std::string map_windows_path(const std::string& path);

// The value of an environment variable, or nullopt when it is not set.
std::optional<std::string> env(const char* name);

// A new, empty file in the folder of `target`, created with O_CREAT | O_EXCL | O_NOFOLLOW (`mode` less
// the umask) under an unpredictable name that ends in the target's own file name (so its
// extension, by which the host picks the format, stays the same). The caller owns `fd` and removes
// the file when its write fails. A file written whole goes through FileReplacement (replace_file.h).
struct TemporaryFile {
  std::string path;
  int fd = -1;
};

// Creates it; throws std::system_error (the errno, the target's path) when the folder refuses.
TemporaryFile create_temporary_sibling(std::string_view target, unsigned mode = 0666);

}  // namespace orvela::platform
