// SPDX-License-Identifier: MIT
// The per-user running-object table and class registry of the automation runtime, kept as small JSON
// files in platform::com_dir():
//   rot/<ProgID>.json                         {"socket": path, "pid": n}         a running server's object
//   classes/<ProgID>.json                     {"exe": path, "clsid": "{...}"}    how to start a server
//   typelibs/<GUID>-<major>.<minor>-<lcid>.json {"path": tlb file, "name": library name}
//   host-<pid>.sock                           a running host's socket
//   host-<pid>.docs.json                       {"documents": [names]}, the documents open in that host
// Writers replace a file in one rename so readers never see half of one. Both the host (registering
// itself) and the client (looking up, activating) use these functions.
//
// Trust: a registration file is believed only when it is ours (owner, not a link, not writable by
// others; automation/wire/file_trust.h); any other is removed and counts as absent. A folder of the
// area that belongs to another user or is a link is refused with privfile::FolderRefused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/replace_file.h"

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
// Removes the entry of `progid` when it still is `e` (a client found it does not lead to our host).
void drop_running(const std::string& progid, const RunningEntry& e);

// Whether the process `pid` runs (a zombie does not).
bool process_alive(long pid);

// The files of the host with process id `pid` in the automation folder.
std::string host_socket_path(long pid);
std::string host_documents_path(long pid);
// The host keeps the names of its open documents in host_documents_path(pid), so a client that loses
// it can tell which documents went with it. read_host_documents answers [] when there is no such file.
void write_host_documents(long pid, const std::vector<std::string>& names);
std::vector<std::string> read_host_documents(long pid);
// When `pid` no longer runs: removes its running-object entries, its socket and its document list.
void forget_host(long pid);
// forget_host() for every host whose files lie in the automation folder and that no longer runs.
void sweep_ended_hosts();

// Class registrations (ProgID -> server executable).
void register_class(const std::string& progid, const ClassEntry& e);
void unregister_class(const std::string& progid);
std::optional<ClassEntry> lookup_class(const std::string& progid);

// Type-library registrations. `guid` is written with braces, any letter case.
void register_typelib(const std::string& guid, int major, int minor, int lcid, const TypeLibEntry& e);
void unregister_typelib(const std::string& guid, int major, int minor, int lcid);
std::optional<TypeLibEntry> lookup_typelib(const std::string& guid, int major, int minor, int lcid);

// Writes `text` to `path` whole, mode 0600, through the floor's one writer (common/replace_file.h);
// `flush` none for what lives only as long as the session. Throws std::runtime_error naming the path.
void write_file_atomic(const std::string& path, const std::string& text,
                       platform::FlushKind flush = platform::FlushKind::file_and_folder);

}  // namespace orvela::registry
