// SPDX-License-Identifier: MIT
// The few kernel32 calls of the library, answered with POSIX: the library's own file, file attributes,
// the environment a child gets, the per-user temporary folder with the two logs, and process creation.
// The host is a long-running multi-threaded process, so nothing here changes the host's own state: the
// child's environment is composed privately and the descriptors it gets are named one by one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The folder of the library's own file (the path of the object that holds this code, links resolved),
// cut like a 260-unit module path; empty when the loader does not know it.
std::string library_folder();

// GetFileAttributesW succeeding: the path names anything (a folder counts too).
bool path_exists(const std::string& path);

// The per-user temporary folder ($TMPDIR or /tmp, then orvela-<uid>), created 0700; refused (no value)
// when it is not a folder of our own.
std::optional<std::string> temp_folder();

// Appends one line to the launch log; false when the log cannot be opened (never through a link).
bool append_launch_log(const std::string& path, std::string_view line);

// Opens the panel's output log for the child: emptied, then written in append mode so that a running
// panel's later writes never leave a hole; -1 when it cannot be made. The descriptor is close-on-exec.
int open_output_log(const std::string& path);

// The child's environment: the host's, with PATH, PYTHONPATH and PYTHONIOENCODING replaced by the given
// values (a missing path_value keeps the host's PATH).
std::vector<std::string> child_environment(const std::optional<std::string>& path_value,
                                           const std::string& pythonpath, const std::string& ioencoding);

// The value of name in a composed environment, or none.
std::optional<std::string> environment_value(const std::vector<std::string>& env, std::string_view name);

// The program a bare name runs: the first executable regular file of that name in an absolute folder of
// path_value (never the current folder, an empty or a relative entry); none when no folder holds it.
std::optional<std::string> search_path(const std::string& name, const std::optional<std::string>& path_value);

// Starts argv[0] = program with its own session (the retry without it when that fails), working folder
// cwd, descriptors 0 = /dev/null, 1 and 2 = output_fd (all three /dev/null when output_fd < 0) and no
// other descriptor, the default signal dispositions and an empty signal mask. Never waits for the
// child; its exit is reaped by a detached waiter so no zombie stays. Answers the error number, 0 on
// success.
int spawn_detached(const std::string& program, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env, const std::string& cwd, int output_fd);

}  // namespace vantrel
