// SPDX-License-Identifier: MIT
// The few kernel32 calls of the library, answered with POSIX: the library's own file, file attributes,
// the environment a child gets, the per-user temporary folder with the two logs, and process creation.
// The host is a long-running multi-threaded process, so nothing here changes the host's own state: the
// child's environment is composed privately and the descriptors it gets are named one by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The platform's path separator and search-list separator, in which the library composes its paths.
#ifdef _WIN32
constexpr char16_t kSep = u'\\', kListSep = u';';
#else
constexpr char16_t kSep = u'/', kListSep = u':';
#endif

// The panel's output log as the platform keeps an open file (a descriptor, a HANDLE); kNoLog for none.
using OutputLog = std::intptr_t;
constexpr OutputLog kNoLog = -1;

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
// panel's later writes never leave a hole; kNoLog when it cannot be made. Not inherited by other children.
OutputLog open_output_log(const std::string& path);
void close_output_log(OutputLog log);

// A variable of the host's own environment, read only.
std::optional<std::string> host_environment_value(const char* name);

// The child's environment: the host's, with PATH, PYTHONPATH and PYTHONIOENCODING replaced by the given
// values (a missing path_value keeps the host's PATH).
std::vector<std::string> child_environment(const std::optional<std::string>& path_value,
                                           const std::string& pythonpath, const std::string& ioencoding);

// The value of name in a composed environment, or none.
std::optional<std::string> environment_value(const std::vector<std::string>& env, std::string_view name);

// The program a bare name runs: the first executable regular file of that name in an absolute folder of
// path_value (never the current folder, an empty or a relative entry); none when no folder holds it.
std::optional<std::string> search_path(const std::string& name, const std::optional<std::string>& path_value);

// Starts program with argv (POSIX) or command_line (Windows) in a session of its own (outside the host's
// job on Windows; the retry without it when that fails), working folder cwd, standard input on the null
// device, output and errors to log (the null device when it is kNoLog) and no other descriptor or
// handle of the host; on POSIX with the default signal dispositions and an empty signal mask, its exit
// reaped by a detached waiter so no zombie stays. Never waits for the child. Answers the error number
// (POSIX) or the system error code (Windows), 0 on success.
int spawn_detached(const std::string& program, const std::vector<std::string>& argv,
                   const std::string& command_line, const std::vector<std::string>& env, const std::string& cwd,
                   OutputLog log);

}  // namespace vantrel
