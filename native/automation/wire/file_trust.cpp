// SPDX-License-Identifier: MIT
#include "automation/wire/file_trust.h"

#include "common/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvela::privfile {

// Decides whether a file or folder in the per-user folders can be relied on, and turns a refusal
// into a reason in Russian. reason_of holds the rules on a stat result; distrust_reason applies
// them to a path, trusted_under to a path and the folders above it, and read_private to a
// descriptor already open. ensure_folder uses them after a failure, to name the cause in
// FolderRefused.
FolderRefused::FolderRefused(std::string folder, std::string reason)
    : KindFailure(ErrorKind::Permission, "Папка автоматизации " + folder + " отклонена: " + reason + "."),
      folder_(std::move(folder)),
      reason_(std::move(reason)) {}

// Expects the result of lstat or fstat: a stat that follows links would never show S_ISLNK. The
// mode test looks at the write bits of group and others, so 0644 passes (0644 & 022 is 0) and 0664
// does not (020 remains).
static std::optional<std::string> reason_of(const struct stat& st, bool folder) {
  if (S_ISLNK(st.st_mode)) return std::string("это ссылка, а не ") + (folder ? "папка" : "файл");
  if (folder && !S_ISDIR(st.st_mode)) return std::string("это не папка");
  if (!folder && !S_ISREG(st.st_mode)) return std::string("это не обычный файл");
  if (st.st_uid != ::geteuid())
    return "принадлежит другому пользователю (uid " + std::to_string(st.st_uid) + ")";
  if (st.st_mode & 022)
    return std::string(folder ? "в неё" : "в него") + " могут писать другие пользователи";
  return std::nullopt;
}

std::optional<std::string> distrust_reason(const std::string& path, bool folder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return reason_of(st, folder);
}

bool trusted_under(const std::string& path, const std::string& root) {
  namespace fs = std::filesystem;
  fs::path p = fs::path(path).lexically_normal();
  fs::path r = fs::path(root).lexically_normal();
  auto rel = p.lexically_relative(r);
  if (rel.empty() || *rel.begin() == "..") return false;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || reason_of(st, S_ISDIR(st.st_mode))) return false;
  // For root /r and path /r/a/f, f was checked above and this loop checks /r/a, then /r itself.
  // The second stop condition ends the climb at the filesystem root.
  for (fs::path d = p.parent_path();; d = d.parent_path()) {
    if (::lstat(d.c_str(), &st) != 0 || reason_of(st, true)) return false;
    if (d == r || d == d.parent_path()) break;
  }
  return true;
}

ReadResult read_private(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat below then
  // refuses it as not a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ELOOP: the name is a link, which is never ours to follow.
    return {errno == ELOOP ? ReadKind::Untrusted : ReadKind::Missing, {}};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || reason_of(st, false)) {
    ::close(fd);
    return {ReadKind::Untrusted, {}};
  }
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {ReadKind::Read, std::move(text)};
}

void ensure_folder(const std::string& folder, const char* what) {
  try {
    platform::ensure_private_dir(folder, what);
  } catch (const std::runtime_error&) {
    if (auto why = distrust_reason(folder, true)) throw FolderRefused(folder, *why);
    throw;
  }
}

}  // namespace orvela::privfile
