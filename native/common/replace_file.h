// SPDX-License-Identifier: MIT
// The one way a file is written whole: the content goes to a new file beside the target and is renamed
// over it once complete, so a reader (or a crash) never finds half of it and a failed write leaves the
// target as it was. The new file is created with O_CREAT | O_EXCL | O_NOFOLLOW under a name nobody can
// guess in advance, so a file or a link another user planted in a folder open to them is never written
// through; it stays 0600 while it is written and gets its mode only when it is complete. A target that
// is a link is replaced itself; its destination is never touched.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace orvela::platform {

// The modes a caller passes, always less the process's umask: documents, pictures and exchange files are
// the usual 0666; keys, settings and registries are the user's alone, 0600.
inline constexpr mode_t kUsualFileMode = 0666;
inline constexpr mode_t kPrivateFileMode = 0600;

// Whether the file and then its folder are flushed to the disk before the replacement counts as done:
// `none` only for files that die with the session anyway (running-object entries on a runtime folder).
enum class FlushKind { none, file_and_folder };

// The umask of this process, read without changing it (other threads may be creating files meanwhile).
mode_t current_umask();

// One replacement of `target`. The constructor creates the new sibling (its name "~orvela-<random>-" and
// the target's own file name, so the extension stays); write() fills it, or a writer that takes a path
// fills path() while fd() stays open, or hand_over() closes it for another process to fill at path().
// commit() puts it in place; a replacement destroyed without commit() removes its file.
// Every failure throws std::system_error carrying the errno and the target's path, and removes the file.
class FileReplacement {
 public:
  FileReplacement(std::string_view target, mode_t mode, FlushKind flush);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::string& target() const { return target_; }
  // The new file's path; a writer in this process may open it while fd() is open.
  const std::string& path() const { return path_; }
  // The descriptor of the new file, open for writing; -1 after hand_over().
  int fd() const { return fd_; }

  // Appends `bytes`; a short or failed write throws.
  void write(std::string_view bytes);
  // Closes the descriptor: another process (the host) writes the file at path(), perhaps by renaming
  // its own file there. commit() then accepts only a regular file of ours at that name.
  void hand_over();
  // Gives the file its mode, flushes it when asked, renames it over the target and flushes the folder.
  void commit();
  // Removes the new file now; nothing was put in place. Never throws.
  void abandon() noexcept;

 private:
  [[noreturn]] void fail(int err);

  std::string target_;
  std::string path_;
  mode_t mode_;
  FlushKind flush_;
  int fd_ = -1;
  bool done_ = false;
};

// Replaces `target` with `content` as above; throws std::system_error (the errno, the target's path).
void replace_file(std::string_view target, std::string_view content, mode_t mode, FlushKind flush);

}  // namespace orvela::platform
