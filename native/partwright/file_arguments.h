// SPDX-License-Identifier: MIT
// The file paths that callers hand to the document, export and picture tools, and how the tools report
// what the file system refuses them. A path is taken whole or not at all: the host and the system
// calls read a path up to its first NUL, so a path holding one would name another file than the one
// the result reports, and is refused as Python refuses it. The file system's refusals reach the caller
// as the tools' own Russian errors naming the path and the system's reason.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace orvela::partwright {

namespace py = pybind11;

// os.path.abspath(os.fspath(value)): str and path objects are accepted. Raises TypeError
// ("<argument> must be text, not bytes") for bytes and ValueError("embedded null byte") for a path
// holding a NUL, before any file or host is touched.
std::string absolute_argument_path(py::handle value, const char* argument);

// The system's reason for `err` in Russian, followed by Python's own form of it:
// "нет места на диске ([Errno 28] No space left on device)".
std::string os_reason(int err);

// Raises RuntimeError "<what> '<path>': <os_reason(err)>".
[[noreturn]] void raise_file_error(const std::string& what, const std::string& path, int err);

// os.makedirs(folder, exist_ok=True); a folder that cannot be made (or a file in its place) raises
// RuntimeError "Не удалось создать папку '<folder>': <reason>".
void make_folders(const std::string& folder);

}  // namespace orvela::partwright
