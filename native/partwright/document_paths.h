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

#include "common/platform.h"

namespace orvela::partwright {

// os.path.abspath of a POSIX path: joined to the current folder when relative, then normalised ("."
// and ".." resolved lexically, repeated and trailing slashes dropped).
std::string absolute_path(std::string_view path);

// The folder part of an absolute path (os.path.dirname).
std::string parent_folder(std::string_view path);

// Whether two document paths name the same file under the host's path-case rule.
bool same_document_file(std::string_view a, std::string_view b);

// The exclusive temporary file beside a target (common/platform.h), under the names the tools use.
using platform::create_temporary_sibling;
using platform::reserve_temporary_sibling;
using platform::TemporaryFile;

}  // namespace orvela::partwright
