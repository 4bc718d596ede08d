// SPDX-License-Identifier: MIT
// The per-user running-object table and class registry of the automation runtime, kept as small JSON
// files in platform::com_dir():
//   rot/<ProgID>.json                         {"socket": path, "pid": n}         a running server's object
//   classes/<ProgID>.json                     {"exe": path, "clsid": "{...}"}    how to start a server
//   typelibs/<GUID>-<major>.<minor>-<lcid>.json {"path": tlb file, "name": library name}
// Writers replace a file in one rename so readers never see half of one. Both the host (registering
// itself) and the client (looking up, activating) use these functions.
#pragma once

#include <optional>
#include <string>

namespace orvela::registry {

struct RunningEntry {
  std::string socket;
  long pid = 0;
};

struct ClassEntry {
  std::string exe;
  std::string clsid;
};

struct TypeLibEntry {
  std::string path;
  std::string name;
};

// Running objects. lookup_running answers nullopt when nothing is registered under the ProgID or when
// the registered process has ended (the stale entry is then removed).
void register_running(const std::string& progid, const RunningEntry& e);
void revoke_running(const std::string& progid, long pid);
std::optional<RunningEntry> lookup_running(const std::string& progid);

// Class registrations (ProgID -> server executable).
void register_class(const std::string& progid, const ClassEntry& e);
void unregister_class(const std::string& progid);
std::optional<ClassEntry> lookup_class(const std::string& progid);

// Type-library registrations. `guid` is written with braces, any letter case.
void register_typelib(const std::string& guid, int major, int minor, int lcid, const TypeLibEntry& e);
void unregister_typelib(const std::string& guid, int major, int minor, int lcid);
std::optional<TypeLibEntry> lookup_typelib(const std::string& guid, int major, int minor, int lcid);

// Writes `text` to `path` through a temporary file and one rename.
void write_file_atomic(const std::string& path, const std::string& text);

}  // namespace orvela::registry
