// SPDX-License-Identifier: MIT
// File paths of the document tools: made absolute and normalised against the process's current folder
// (os.path.abspath), compared the Windows way (case folded, slashes as backslashes), and the temporary
// file beside a target that a save goes to first, so that a file already at the target is replaced
// only by a complete, successfully written document. The temporary file is created here, exclusively
// and under a name nobody can guess, so that a link or a file planted beside the target in advance is
// never written through.
#pragma once

#include <string>
#include <string_view>

namespace orvela::partwright {

// os.path.abspath of a POSIX path: joined to the current folder when relative, then normalised ("."
// and ".." resolved lexically, repeated and trailing slashes dropped).
std::string absolute_path(std::string_view path);

// The folder part of an absolute path (os.path.dirname).
std::string parent_folder(std::string_view path);

// Whether two document paths name the same file under the host's path-case rule.
bool same_document_file(std::string_view a, std::string_view b);

// A new, empty file in the folder of `target`, created with O_CREAT | O_EXCL | O_NOFOLLOW (mode 0666
// less the umask) under an unpredictable name that ends in the target's own file name (so its
// extension, by which the host picks the format, stays the same). The caller owns `fd` and removes
// the file when its write fails.
struct TemporaryFile {
  std::string path;
  int fd = -1;
};

// Creates it; throws std::system_error (the errno, the target's path) when the folder refuses.
TemporaryFile create_temporary_sibling(std::string_view target);

// The same, closed at once: a name reserved for a writer in another process (the host), which
// writes the file at that path.
std::string reserve_temporary_sibling(std::string_view target);

}  // namespace orvela::partwright
