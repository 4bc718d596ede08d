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
#include "common/replace_file.h"
#include "common/pypath.h"

namespace orvela::partwright {

// os.path.abspath and os.path.dirname of a document path (common/pypath.h).
using orvela::py_abspath;
using orvela::py_dirname;

// Whether two document paths name the same file under the host's path-case rule.
bool same_document_file(std::string_view a, std::string_view b);

// The one writer of whole files (common/replace_file.h), under the names the tools use.
using platform::FileReplacement;
using platform::FlushKind;
using platform::kUsualFileMode;

}  // namespace orvela::partwright
