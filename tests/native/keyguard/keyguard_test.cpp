// SPDX-License-Identifier: MIT
// Key protection: round trips, the blob's form, the key file's rules, refusals of foreign or damaged
// blobs and untrustworthy key files, processes racing to make the key.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "keyguard/keyguard.h"

namespace fs = std::filesystem;
namespace kg = orvela::keyguard;

namespace {

// Each test runs protect and unprotect against a key file in its own fresh temporary folder, which
// XDG_DATA_HOME points to. Tests that change the environment midway expect the next call to follow
// it. decode and encode let a test look inside a blob or rebuild one with a changed byte. Forked
// children inherit the variable, so they compete for the same key file.
class KeyGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/orvela-keyguard-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The decoded blob, through the same Base64 alphabet.
std::string decode(const std::string& b64) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, acc = 0;
  for (char c : b64) {
    if (c == '=') break;
    acc = (acc << 6) | static_cast<int>(abc.find(c));
    bits += 6;
    // bits counts the bits of acc not yet written out: after two characters it is 12, so one byte
    // goes out and 4 bits wait; after four characters three bytes are out and none wait.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string encode(const std::string& raw) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < raw.size(); i += 3) {
    // The casts go through unsigned char because a negative char would sign-extend and overwrite
    // the other bytes of v. A lone byte 1 gives v = 0x010000, which comes out as "AQ==".
    unsigned v = static_cast<unsigned char>(raw[i]) << 16;
    if (i + 1 < raw.size()) v |= static_cast<unsigned char>(raw[i + 1]) << 8;
    if (i + 2 < raw.size()) v |= static_cast<unsigned char>(raw[i + 2]);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < raw.size() ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < raw.size() ? abc[v & 63] : '=';
  }
  return out;
}

class RoundTrip : public KeyGuard, public ::testing::WithParamInterface<std::string> {};

TEST_P(RoundTrip, ProtectedKeyComesBackAndHasTheStatedForm) {
  const std::string& clear = GetParam();
  std::string blob = kg::protect(clear);
  auto back = kg::unprotect(blob);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, clear);
  std::string raw = decode(blob);
  EXPECT_EQ(raw.size(), 1 + 12 + clear.size() + 16);
  EXPECT_EQ(raw[0], '\x01');
  // An empty text is found in any string, and one of up to 3 bytes could turn up in the sealed
  // bytes by chance, so for these a fixed four-byte sequence is searched for.
  EXPECT_EQ(raw.find(clear.size() > 3 ? clear : std::string("\xff\xfe\xfd\xfc")), std::string::npos);
  EXPECT_NE(kg::protect(clear), blob);  // a new nonce each time
}

INSTANTIATE_TEST_SUITE_P(Texts, RoundTrip, ::testing::Values(
    std::string(), std::string("sk-or-v1-0123456789abcdef"), std::string("ключ с пробелами и «кавычками»"),
    std::string("a\0b", 3), std::string(10000, 'k')));

TEST_F(KeyGuard, KeyFileIsPrivateAndMadeOnce) {
  std::string blob = kg::protect("секрет");
  std::string path = dir_ + "/orvela/keyguard.key";
  EXPECT_EQ(kg::key_path(), path);
  struct stat st {};
  // lstat does not follow links, so a link to a regular file would fail the S_ISREG check.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(st.st_uid, ::geteuid());
  std::string key = read_all(path);
  // A second protect must reuse the key on disk; replacing it would make the earlier blob
  // unreadable.
  kg::protect("другой");
  EXPECT_EQ(read_all(path), key);
  EXPECT_EQ(*kg::unprotect(blob), "секрет");
  // Nothing but the key was left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/orvela"), fs::directory_iterator()), 1);
}

TEST_F(KeyGuard, WithoutXdgDataHomeTheKeyLivesUnderHome) {
  ::unsetenv("XDG_DATA_HOME");
  // Copied to a string before HOME is changed, since setenv may invalidate the pointer getenv
  // returned.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(kg::key_path(), dir_ + "/.local/share/orvela/keyguard.key");
  std::string blob = kg::protect("x");
  EXPECT_TRUE(fs::exists(dir_ + "/.local/share/orvela/keyguard.key"));
  EXPECT_EQ(*kg::unprotect(blob), "x");
  ::setenv("HOME", home.c_str(), 1);
}

TEST_F(KeyGuard, ForeignDamagedAndStrangeBlobsAreRefused) {
  std::string blob = kg::protect("мой ключ");
  // A blob made under another user's key.
  std::string mine = dir_;
  ::setenv("XDG_DATA_HOME", (dir_ + "/other").c_str(), 1);
  std::string foreign = kg::protect("мой ключ");
  ::setenv("XDG_DATA_HOME", mine.c_str(), 1);
  EXPECT_FALSE(kg::unprotect(foreign));
  std::string tampered = blob;
  // Character 20 holds the top six bits of byte 15 (20 × 6 = 120 bits), past the version byte.
  // Choosing between A and B makes sure that the character really changes.
  tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
  // Some of these are well-formed Base64 but too short: four characters give 3 bytes, while even
  // an empty text seals to 29. Cutting the last four characters leaves valid Base64 with its final
  // bytes gone.
  for (const std::string& bad : {foreign, tampered, std::string(), std::string("не base64"), std::string("AAAA"),
                                 blob.substr(0, blob.size() - 4), std::string("QUJD"), std::string("!!!!"),
                                 blob + "\n"}) {
    EXPECT_FALSE(kg::unprotect(bad)) << bad;
  }
  // The same sealed bytes under a version byte other than 1.
  std::string raw = decode(blob);
  raw[0] = 2;
  EXPECT_FALSE(kg::unprotect(encode(raw)));
  // With the version byte put back the same bytes open again, so the refusal above came from that
  // byte and not from re-encoding.
  raw[0] = 1;
  EXPECT_EQ(*kg::unprotect(encode(raw)), "мой ключ");
}

TEST_F(KeyGuard, WithoutAKeyNothingIsUnprotectedAndNoKeyIsMade) {
  // A key made here could not open an existing blob, so unprotect must fail without creating one.
  EXPECT_FALSE(kg::unprotect("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="));
  EXPECT_FALSE(fs::exists(dir_ + "/orvela/keyguard.key"));
}

TEST_F(KeyGuard, UntrustworthyKeyFilesAreRefused) {
  fs::create_directories(dir_ + "/orvela");
  std::string path = dir_ + "/orvela/keyguard.key";
  // The two calls report a bad key file differently: protect throws, unprotect returns an empty
  // result.
  auto expect_refused = [&](const char* what) {
    EXPECT_THROW(kg::protect("x"), std::runtime_error) << what;
    EXPECT_FALSE(kg::unprotect("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==")) << what;
  };
  { std::ofstream(dir_ + "/elsewhere") << std::string(32, 'k'); }
  fs::create_symlink(dir_ + "/elsewhere", path);
  expect_refused("a link");
  // Removes the link, not its target; otherwise the next write would go through the link and the
  // later cases would still be testing it.
  fs::remove(path);
  { std::ofstream(path) << std::string(32, 'k'); }
  ::chmod(path.c_str(), 0644);
  expect_refused("open to others");
  ::chmod(path.c_str(), 0600);
  { std::ofstream(path) << "short"; }
  // Rewriting an existing file keeps its mode, here 0600 again, so only the length is wrong: 5
  // bytes instead of 32.
  expect_refused("damaged");
}

TEST_F(KeyGuard, ProcessesRacingForTheKeyAgreeOnOne) {
  constexpr int kProcs = 8;
  std::vector<std::pair<pid_t, int>> kids;
  for (int i = 0; i < kProcs; ++i) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::string blob;
      try {
        blob = kg::protect("ключ " + std::to_string(i));
      } catch (...) {
        ::_exit(1);
      }
      // The blob is small (a 10-byte text seals to 39 bytes, 52 characters), so it fits in the
      // pipe before the parent starts reading. Leaving by _exit keeps the child out of TearDown,
      // which would delete the shared folder.
      ssize_t n = ::write(fds[1], blob.data(), blob.size());
      ::_exit(n == static_cast<ssize_t>(blob.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    kids.emplace_back(pid, fds[0]);
  }
  // Reading starts only after every child has been forked, so that they overlap. Each pipe is read
  // to its end before waitpid, which works because the parent has closed its own write end.
  for (int i = 0; i < kProcs; ++i) {
    std::string blob;
    char buf[512];
    ssize_t n;
    while ((n = ::read(kids[i].second, buf, sizeof buf)) > 0) blob.append(buf, static_cast<size_t>(n));
    ::close(kids[i].second);
    int status = 0;
    ::waitpid(kids[i].first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Opened with the key now on disk, so a child that sealed its text under a key that lost the
    // race would show up here.
    auto back = kg::unprotect(blob);
    ASSERT_TRUE(back) << i;
    EXPECT_EQ(*back, "ключ " + std::to_string(i));
  }
}

}  // namespace
