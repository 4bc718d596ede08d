// SPDX-License-Identifier: MIT
// The host's application libraries: the folders and entries of its library manager, kept per user in
// <automation folder>/host-libraries.json so that a registered library loads again at the next start,
// and the libraries loaded into this process. Loading is what KOMPAS-3D does with an application
// library: dlopen into the host's own process, the three exports checked, the menu and name read from
// the library's resources (the ELF section ".vantrel_rsrc" of our libraries), the menu command listed,
// and LIBRARYENTRY called on the request thread when the command is picked.
//
// Everything runs on the server's one request thread; nothing here locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim::plugins {

struct LibraryEntry {
  std::string path;    // PathName, as given to Add
  std::string folder;  // the manager's folder it was added to
  bool attach = false;
  bool enable = false;
  int64_t auto_start = 0;
};

struct LoadedLibrary {
  std::string path;
  unsigned id = 0;
  std::string name;       // LIBRARYNAMEW, UTF-8
  std::string menu_text;  // the one command of menu <id>, UTF-8
  void* handle = nullptr;
  void (*entry)(unsigned) = nullptr;
};

class LibraryRegistry {
 public:
  // The registry of this user, read from its file at the first use.
  static LibraryRegistry& instance();

  // Adds a folder; throws ComFailure when one of that name exists.
  void add_folder(const std::string& name);
  const std::string& active_folder() const { return active_; }
  // Throws ComFailure when no folder has that name.
  void set_active_folder(const std::string& name);

  const std::vector<LibraryEntry>& entries() const { return entries_; }
  // Adds an entry for path in folder (the active folder when empty) and answers its index; throws
  // ComFailure when the file does not exist.
  size_t add(const std::string& path, const std::string& folder);
  // Attach true loads the library into the host (throws ComFailure, the entry unchanged, when it is no
  // application library); false forgets the menu command (the code stays mapped, as on Windows while
  // the library's threads may run).
  void set_attach(size_t index, bool on);
  void set_enable(size_t index, bool on);
  void set_auto_start(size_t index, int64_t status);

  // Loads every attached, enabled library whose auto-start status is set: the host's start.
  void load_at_start();

  const std::vector<LoadedLibrary>& loaded() const { return loaded_; }
  // Calls LIBRARYENTRY of the loaded library at index with command 1, as a pick of its menu command;
  // throws ComFailure when there is none.
  void pick_command(size_t index);

 private:
  LibraryRegistry();
  void save() const;
  const LoadedLibrary& load(const std::string& path);

  std::string file_;
  std::vector<std::string> folders_;
  std::string active_;
  std::vector<LibraryEntry> entries_;
  std::vector<LoadedLibrary> loaded_;
};

}  // namespace hostsim::plugins
