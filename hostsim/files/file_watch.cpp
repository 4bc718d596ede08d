// SPDX-License-Identifier: MIT
#include "files/file_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hostsim::files {
namespace {

// Every way a file in a watched folder can come to read differently, and the folder itself going away.
constexpr uint32_t kFolderEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose every change passes through this kernel, so that it reports them all. A network
// share or a FUSE file system can change under us with no event: its files are not watched.
bool local_file_system(const std::string& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x01021994UL:  // tmpfs
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0xF2F52010UL:  // f2fs
    case 0x2FC12FC1UL:  // zfs
    case 0x794C7630UL:  // overlayfs
    case 0x858458F6UL:  // ramfs
      return true;
    default:
      return false;
  }
}

class Watcher {
 public:
  ~Watcher() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool watch(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!open()) return false;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return false;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash), name = path.substr(slash + 1);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;  // its target changes unseen
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      struct stat at {};
      if (!local_file_system(folder) || ::stat(folder.c_str(), &at) != 0) return false;
      const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
      if (wd < 0) return false;
      it = folders_.emplace(folder, Folder{wd, at.st_dev, at.st_ino}).first;
    }
    names_[it->second.wd].insert(name);
    return true;
  }

  uint64_t changes() {
    std::lock_guard<std::mutex> lock(mu_);
    drain();
    // A folder watch follows the folder it was put on; when its path now names another folder (a folder
    // above it renamed and another put in its place, a link to it turned elsewhere), the files there
    // are not the ones watched.
    std::vector<int> moved;
    for (const auto& [path, f] : folders_) {
      struct stat now {};
      if (::stat(path.c_str(), &now) != 0 || now.st_dev != f.dev || now.st_ino != f.ino) moved.push_back(f.wd);
    }
    for (int wd : moved) lose(wd);
    return changes_;
  }

  uint64_t losses() {
    std::lock_guard<std::mutex> lock(mu_);
    return losses_;
  }

 private:
  bool open() {
    if (fd_ == -2) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd_ >= 0;
  }

  struct Folder {
    int wd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
  };

  // Forgets the folder watched as `wd`: its files are watched again when next asked for.
  void lose(int wd) {
    if (names_.erase(wd) == 0) return;
    for (auto it = folders_.begin(); it != folders_.end();)
      it = it->second.wd == wd ? folders_.erase(it) : std::next(it);
    ::inotify_rm_watch(fd_, wd);  // a folder moved elsewhere is still watched there
    ++losses_;
    ++changes_;
  }

  void drain() {
    if (fd_ < 0) return;
    alignas(struct inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          ++changes_;  // events were dropped: any watched file may have changed
          continue;
        }
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          lose(e->wd);
          continue;
        }
        auto names = names_.find(e->wd);
        if (names != names_.end() && e->len > 0 && names->second.count(std::string(e->name))) ++changes_;
      }
    }
  }

  std::mutex mu_;
  int fd_ = -2;  // -2: not opened yet; -1: the kernel gave none
  std::unordered_map<std::string, Folder> folders_;                  // watched folder -> its watch
  std::unordered_map<int, std::unordered_set<std::string>> names_;  // watch -> the files watched in it
  uint64_t changes_ = 0, losses_ = 0;
};

Watcher& watcher() {
  static Watcher w;
  return w;
}

}  // namespace

bool watch_file(const std::string& path) { return watcher().watch(path); }

uint64_t file_changes() { return watcher().changes(); }

uint64_t file_watch_losses() { return watcher().losses(); }

}  // namespace hostsim::files
