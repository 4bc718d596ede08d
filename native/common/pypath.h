// SPDX-License-Identifier: MIT
// Python's posixpath rules for the paths the modules report and the folders they create, for C++ that
// must name a file exactly as the same code would in CPython (os.path.abspath of a caller's path, the
// installation's data folder). Lexical: symbolic links are not followed. Tested against the interpreter
// itself (tests/test_pycompat.py).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvela {

// posixpath.normpath: "." and ".." resolved lexically, repeated and trailing slashes dropped; two leading
// slashes (exactly two) are kept, as POSIX leaves their meaning open; "" gives ".".
std::string py_normpath(std::string_view path);

// posixpath.join(a, b): `b` itself when it is absolute, else `a` and `b` with one slash between them
// (none added when `a` is empty or ends with one).
std::string py_join(std::string_view a, std::string_view b);

// posixpath.split: (head, tail) around the last slash; the head keeps no trailing slashes unless it is
// all slashes.
std::pair<std::string, std::string> py_split(std::string_view path);

// posixpath.dirname: the head of py_split.
std::string py_dirname(std::string_view path);

// posixpath.abspath: normpath of the path joined to the current folder when it is relative. A current
// folder that cannot be read (removed under the process) leaves a relative path relative, normalised.
std::string py_abspath(std::string_view path);

// os.makedirs(folder, mode, exist_ok=True), step for step so that it fails the same way: the missing
// parents first (mode 0777 less the umask), then the folder (`mode` less the umask); a folder already
// there is no error, whatever mkdir says; an empty path (ENOENT), a file in the way (EEXIST, ENOTDIR) or
// no permission throws OsFailure (common/errors.h) naming the folder that could not be made.
void py_makedirs(const std::string& folder, unsigned mode = 0777);

}  // namespace orvela
