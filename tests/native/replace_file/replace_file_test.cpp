// SPDX-License-Identifier: MIT
// The one writer of whole files and the host's replace_file, by the same cases: what a second account
// (the user nobody, through setpriv) planted in a folder open to it is never written through, the new
// file is closed to others while it is written and gets the mode asked for, and a write that fails
// leaves the target as it was and nothing beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/replace_file.h"
#include "core/replace_file.h"

namespace fs = std::filesystem;
namespace pf = orvela::platform;

namespace {

// A writer under test: replaces `target` with `content` of `mode`, answers the errno (0 on success).
// `during` runs while the new file is open and half written.
struct Writer {
  const char* name;
  std::function<int(const std::string& target, const std::string& content, mode_t mode,
                    const std::function<void()>& during)>
      write;
};

const Writer kWriters[] = {
    {"common",
     [](const std::string& target, const std::string& content, mode_t mode, const std::function<void()>& during) {
       try {
         pf::FileReplacement file(target, mode, pf::FlushKind::file_and_folder);
         file.write(content.substr(0, content.size() / 2));
         if (during) during();
         file.write(content.substr(content.size() / 2));
         file.commit();
         return 0;
       } catch (const std::system_error& e) {
         EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << "the error names the target";
         return e.code().value();
       }
     }},
    {"host",
     [](const std::string& target, const std::string& content, mode_t mode, const std::function<void()>& during) {
       int err = 0;
       bool ok = hostsim::files::replace_file(
           target,
           [&](int fd, const std::string&) {
             std::string half = content.substr(0, content.size() / 2);
             if (::write(fd, half.data(), half.size()) != static_cast<ssize_t>(half.size())) return false;
             if (during) during();
             std::string rest = content.substr(content.size() / 2);
             return ::write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
           },
           mode, &err);
       return ok ? 0 : err;
     }},
};

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool can_switch_users() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0 && ::getpwnam("nobody"); }

// Runs `script` in sh as the user nobody; answers its exit status.
int as_nobody(const std::string& script) {
  std::string quoted = "'";
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  int status = std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c " + quoted).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ReplaceFile : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvela-replace-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    target_ = dir_ + "/settings.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The folder opened to every user, as a folder shared by an older umask or a copy would be.
  void open_folder() { ::chmod(dir_.c_str(), 01777 & ~01000); }
  std::string dir_, target_;
};

// What nobody planted at the target's name in our open folder is replaced itself, never written
// through: the root-only file a link points to keeps its content.
TEST_P(ReplaceFile, PlantedTargetIsReplacedNotWrittenThrough) {
  if (!can_switch_users()) GTEST_SKIP() << "this machine cannot run a process as nobody (needs root and setpriv)";
  const std::string secret = dir_ + "-secret";
  { std::ofstream(secret) << "root only"; }
  ::chmod(secret.c_str(), 0600);
  open_folder();
  struct Case {
    const char* what;
    std::string plant;
  } cases[] = {
      {"a link to a root-only file", "ln -s " + secret + " " + target_},
      {"a file of nobody's", "echo theirs > " + target_ + " && chmod 666 " + target_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target_);
    ASSERT_EQ(as_nobody(c.plant), 0);
    ASSERT_EQ(GetParam().write(target_, "{\"ours\": 1}", pf::kPrivateFileMode, {}), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(target_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_all(target_), "{\"ours\": 1}");
    EXPECT_EQ(read_all(secret), "root only");
  }
  fs::remove(secret);
}

// While it is written the new file is ours alone, whatever mode it gets in the end: nobody, who may
// list the open folder, cannot open it.
TEST_P(ReplaceFile, NewFileIsClosedToOthersWhileItIsWritten) {
  if (!can_switch_users()) GTEST_SKIP() << "this machine cannot run a process as nobody (needs root and setpriv)";
  open_folder();
  int tried = -1;
  ASSERT_EQ(GetParam().write(target_, "shared picture bytes", pf::kUsualFileMode,
                             [&] {
                               // Every name but the target's is the new file; opening any of them fails.
                               tried = as_nobody("cd " + dir_ + " && for f in *; do cat \"$f\" 2>/dev/null && exit 9; done; exit 0");
                             }),
            0);
  EXPECT_EQ(tried, 0);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"settings.json"});
}

// The mode asked for, less the umask; 0600 stays 0600 under any usual umask.
TEST_P(ReplaceFile, FileGetsTheModeAskedForLessTheUmask) {
  const mode_t saved = ::umask(027);
  struct Case {
    mode_t mode;
    mode_t expected;
  } cases[] = {{pf::kUsualFileMode, 0640}, {pf::kPrivateFileMode, 0600}};
  for (const auto& c : cases) {
    EXPECT_EQ(pf::current_umask(), 027u);
    ASSERT_EQ(GetParam().write(target_, "x", c.mode, {}), 0);
    EXPECT_EQ(mode_of(target_) & 07777, c.expected) << std::oct << c.mode;
  }
  ::umask(saved);
}

// A write that cannot be done throws (or answers) its errno; the old target stays as it was and no
// new file is left beside it.
TEST_P(ReplaceFile, FailedWriteLeavesTheTargetAndNothingBesideIt) {
  { std::ofstream(target_) << "old settings"; }
  struct Case {
    const char* what;
    std::function<int()> run;
    int expected;
  } cases[] = {
      {"the disk refuses midway",
       [&] {
         pid_t pid = ::fork();
         if (pid == 0) {
           ::signal(SIGXFSZ, SIG_IGN);
           rlimit lim{1000, 1000};
           ::setrlimit(RLIMIT_FSIZE, &lim);
           ::_exit(GetParam().write(target_, std::string(100000, 'x'), pf::kPrivateFileMode, {}) != 0 ? 7 : 0);
         }
         int status = 0;
         ::waitpid(pid, &status, 0);
         return WIFEXITED(status) && WEXITSTATUS(status) == 7 ? EFBIG : 0;
       },
       EFBIG},
      {"a folder missing",
       [&] { return GetParam().write(dir_ + "/missing/x.json", "x", pf::kPrivateFileMode, {}); }, ENOENT},
      {"a folder at the target",
       [&] {
         fs::create_directory(dir_ + "/folder");
         int err = GetParam().write(dir_ + "/folder", "x", pf::kPrivateFileMode, {});
         fs::remove(dir_ + "/folder");
         return err;
       },
       EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(), c.expected);
    EXPECT_EQ(read_all(target_), "old settings");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"settings.json"});
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ReplaceFile, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// A file another process filled after hand_over() is put in place only when it is still a plain file
// of ours; anything else at its name is refused and removed, the target untouched.
TEST(HandedOverFile, IsPutInPlaceOnlyWhenStillAPlainFileOfOurs) {
  char tmpl[] = "/tmp/orvela-replace-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string target = dir + "/part.m3d";
  { std::ofstream(target) << "old part"; }
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> fill;
    int expected;
  } cases[] = {
      {"written by the host", [](const std::string& p) { std::ofstream(p) << "new part"; }, 0},
      {"swapped for a link", [&](const std::string& p) { fs::remove(p), fs::create_symlink(target, p); }, EPERM},
      {"swapped for a folder", [](const std::string& p) { fs::remove(p), fs::create_directory(p); }, EPERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int err = 0;
    try {
      pf::FileReplacement file(target, pf::kUsualFileMode, pf::FlushKind::none);
      file.hand_over();
      c.fill(file.path());
      file.commit();
    } catch (const std::system_error& e) {
      err = e.code().value();
    }
    EXPECT_EQ(err, c.expected);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"part.m3d"});
    EXPECT_EQ(read_all(target), c.expected == 0 ? "new part" : "old part");
    if (c.expected == 0) { std::ofstream(target) << "old part"; }
  }
  fs::remove_all(dir);
}

}  // namespace
