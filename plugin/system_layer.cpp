// SPDX-License-Identifier: MIT
#include "system_layer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives the launcher its POSIX services. library_folder leads to the configuration,
// child_environment composes a list of NAME=value strings, temp_folder and the log functions
// prepare the files, and spawn_detached starts the program through spawn_once and leaves its exit
// to a thread made by reap_later. The calls share no state of their own; they only read the host's
// environment, which no other thread may change at that moment. System failures come back as empty
// values, false, kNoLog or an error number.
extern char** environ;

namespace vantrel {

std::string library_folder() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&library_folder), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  std::string path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> temp_folder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dir += "/orvela-" + std::to_string(::geteuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link to a folder fails S_ISDIR. An entry that
  // mkdir found already there must pass this test too.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  if ((st.st_mode & 077) && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir;
}

bool append_launch_log(const std::string& path, std::string_view line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* p = line.data();
  std::size_t left = line.size();
  // write may take only part of the line, so the rest is offered again. An interrupted call is
  // repeated; another failure leaves left above 0, which answers false.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return left == 0;
}

OutputLog open_output_log(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? kNoLog : fd;
}

void close_output_log(OutputLog log) {
  if (log != kNoLog) ::close(static_cast<int>(log));
}

std::optional<std::string> host_environment_value(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// The '=' right after the name keeps PATHEXT=x from passing for PATH.
static bool has_name(const std::string& entry, std::string_view name) {
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

std::vector<std::string> child_environment(const std::optional<std::string>& path_value,
                                           const std::string& pythonpath, const std::string& ioencoding) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    // Old values are dropped here and the new ones added at the end, so no replaced name appears
    // twice.
    std::string entry(*e);
    if ((path_value && has_name(entry, "PATH")) || has_name(entry, "PYTHONPATH") ||
        has_name(entry, "PYTHONIOENCODING"))
      continue;
    env.push_back(std::move(entry));
  }
  if (path_value) env.push_back("PATH=" + *path_value);
  env.push_back("PYTHONPATH=" + pythonpath);
  env.push_back("PYTHONIOENCODING=" + ioencoding);
  return env;
}

std::optional<std::string> environment_value(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& e : env)
    if (has_name(e, name)) return e.substr(name.size() + 1);
  return std::nullopt;
}

std::optional<std::string> search_path(const std::string& name, const std::optional<std::string>& path_value) {
  if (!path_value || name.empty()) return std::nullopt;
  std::size_t pos = 0;
  const std::string& p = *path_value;
  // For /a::b:/c the folders tried are /a and /c. The step past the last separator ends the loop,
  // also for an empty list.
  while (pos <= p.size()) {
    std::size_t end = p.find(':', pos);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // the current folder is never searched
    std::string candidate = dir + "/" + name;
    struct stat st {};
    // Folders can carry the execute bit too, so the file type is checked as well.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// Blocks its own thread until the child ends. The pid travels inside the pointer argument, so no
// memory has to outlive reap_later.
static void* reap_child(void* arg) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<std::intptr_t>(arg));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

static void reap_later(pid_t pid) {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return;
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t t;
  ::pthread_create(&t, &attr, reap_child, reinterpret_cast<void*>(static_cast<std::intptr_t>(pid)));
  ::pthread_attr_destroy(&attr);
}

static int spawn_once(const std::string& program, char* const* argv, char* const* envp, const std::string& cwd,
                      int output_fd, bool own_session, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int e = ::posix_spawn_file_actions_init(&actions)) return e;
  if (int e = ::posix_spawnattr_init(&attr)) {
    ::posix_spawn_file_actions_destroy(&actions);
    return e;
  }
  int err = 0;
  // Keeps the first error and lets the later steps run, so one test before posix_spawn covers them
  // all and the cleanup is reached either way.
  auto step = [&err](int e) {
    if (!err) err = e;
  };
  step(::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
  if (output_fd >= 0) {
    // File actions run in the order they are added: the log must be copied to 1 and 2 before
    // closefrom closes everything from 3 up. The copies do not carry the close-on-exec flag that
    // open_output_log set.
    step(::posix_spawn_file_actions_adddup2(&actions, output_fd, 1));
    step(::posix_spawn_file_actions_adddup2(&actions, output_fd, 2));
  } else {
    step(::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0));
    step(::posix_spawn_file_actions_adddup2(&actions, 1, 2));
  }
  // Every other descriptor of the host, inheritable or not, stays behind.
  step(::posix_spawn_file_actions_addclosefrom_np(&actions, 3));
  step(::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()));
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  step(::posix_spawnattr_setsigmask(&attr, &none));
  step(::posix_spawnattr_setsigdefault(&attr, &all));
  // The mask and the default set count only with these flags. Without them the child would inherit
  // the calling thread's blocked signals, and rail_autostart blocks all it can.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (own_session) flags |= POSIX_SPAWN_SETSID;
  step(::posix_spawnattr_setflags(&attr, flags));
  if (!err) err = ::posix_spawn(pid, program.c_str(), &actions, &attr, argv, envp);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  return err;
}

int spawn_detached(const std::string& program, const std::vector<std::string>& argv, const std::string&,
                   const std::vector<std::string>& env, const std::string& cwd, OutputLog log) {
  int output_fd = log == kNoLog ? -1 : static_cast<int>(log);
  // Both arrays borrow the characters of argv and env, which must stay unchanged until the spawn
  // returns; each ends in the null pointer posix_spawn looks for.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  int err = spawn_once(program, args.data(), envp.data(), cwd, output_fd, true, &pid);
  // Any error brings a second try without the new session, so a missing program is tried twice and
  // the second error is the one answered.
  if (err) err = spawn_once(program, args.data(), envp.data(), cwd, output_fd, false, &pid);
  if (!err) reap_later(pid);
  return err;
}

}  // namespace vantrel
