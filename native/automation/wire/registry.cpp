// SPDX-License-Identifier: MIT
#include "automation/wire/registry.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "automation/wire/file_trust.h"
#include "common/platform.h"
#include "common/replace_file.h"

namespace orvela::registry {
namespace {

using Json = nlohmann::json;

std::string root() {
  std::string dir = platform::com_dir_path();
  privfile::ensure_folder(dir, "automation folder");
  return dir;
}

std::string area(const char* sub) {
  std::string d = root() + "/" + sub;
  privfile::ensure_folder(d, "automation folder");
  return d;
}

// A ProgID or GUID becomes a file name; anything but letters, digits and ".-_{}" is refused so a name
// can never reach outside the registry folder.
std::string safe_name(const std::string& s) {
  if (s.empty()) throw std::invalid_argument("empty registry name");
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_' || c == '{' || c == '}';
    if (!ok) throw std::invalid_argument("invalid registry name: " + s);
  }
  if (s == "." || s == "..") throw std::invalid_argument("invalid registry name: " + s);
  return s;
}

// A registration file as JSON; nullopt when missing or unreadable. A file that is not ours to trust
// (another user's, a link, writable by others) is removed and counts as missing: whoever planted it
// must not steer our client to their socket or program.
std::optional<Json> read_json(const std::string& path) {
  auto r = privfile::read_private(path);
  if (r.kind == privfile::ReadKind::Untrusted) {
    std::remove(path.c_str());
    return std::nullopt;
  }
  if (r.kind != privfile::ReadKind::Read) return std::nullopt;
  try {
    return Json::parse(r.text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Removes `path` when it is one of our own files (a socket or a regular file) lying directly in the
// automation folder; a registry entry may name any path, and only ours may be removed on its word.
void remove_host_file(const std::string& dir, const std::string& path) {
  namespace fs = std::filesystem;
  if (fs::path(path).parent_path().lexically_normal() != fs::path(dir).lexically_normal()) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  if (S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

// A process that has ended but was not reaped yet (a zombie) is not running.
bool process_alive(long pid) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

namespace {

std::string typelib_key(const std::string& guid, int major, int minor, int lcid) {
  std::string g;
  for (char c : guid) g += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return safe_name(g) + "-" + std::to_string(major) + "." + std::to_string(minor) + "-" + std::to_string(lcid);
}

}  // namespace

void write_file_atomic(const std::string& path, const std::string& text, platform::FlushKind flush) {
  try {
    platform::replace_file(path, text, platform::kPrivateFileMode, flush);
  } catch (const std::system_error& e) {
    throw std::runtime_error("cannot write " + path + ": " + e.code().message());
  }
}

void register_running(const std::string& progid, const RunningEntry& e) {
  Json j = {{"socket", e.socket}, {"pid", e.pid}};
  // Running objects are the state of this session only: not flushed to the disk.
  write_file_atomic(area("rot") + "/" + safe_name(progid) + ".json", j.dump(), platform::FlushKind::none);
}

void revoke_running(const std::string& progid, long pid) {
  std::string path = area("rot") + "/" + safe_name(progid) + ".json";
  auto j = read_json(path);
  if (j && j->value("pid", 0L) == pid) std::remove(path.c_str());
}

std::optional<RunningEntry> lookup_running(const std::string& progid) {
  std::string path = area("rot") + "/" + safe_name(progid) + ".json";
  auto j = read_json(path);
  if (!j) return std::nullopt;
  RunningEntry e;
  try {
    e = RunningEntry{j->value("socket", std::string()), j->value("pid", 0L)};
  } catch (const std::exception&) {
    std::remove(path.c_str());
    return std::nullopt;
  }
  if (!process_alive(e.pid)) {
    // The host ended without revoking (killed): its entry, socket and document list go with it.
    std::remove(path.c_str());
    forget_host(e.pid);
    return std::nullopt;
  }
  if (::access(e.socket.c_str(), F_OK) != 0) {
    std::remove(path.c_str());
    return std::nullopt;
  }
  return e;
}

void drop_running(const std::string& progid, const RunningEntry& e) {
  std::string path = area("rot") + "/" + safe_name(progid) + ".json";
  auto j = read_json(path);
  if (!j) return;
  try {
    if (j->value("pid", 0L) == e.pid && j->value("socket", std::string()) == e.socket) std::remove(path.c_str());
  } catch (const std::exception&) {
    std::remove(path.c_str());
  }
}

std::string host_socket_path(long pid) { return root() + "/host-" + std::to_string(pid) + ".sock"; }
std::string host_documents_path(long pid) { return root() + "/host-" + std::to_string(pid) + ".docs.json"; }

void write_host_documents(long pid, const std::vector<std::string>& names) {
  write_file_atomic(host_documents_path(pid), Json{{"documents", names}}.dump(), platform::FlushKind::none);
}

std::vector<std::string> read_host_documents(long pid) {
  auto j = read_json(host_documents_path(pid));
  std::vector<std::string> out;
  if (!j || !j->is_object()) return out;
  auto it = j->find("documents");
  if (it == j->end() || !it->is_array()) return out;
  for (const auto& n : *it)
    if (n.is_string()) out.push_back(n.get<std::string>());
  return out;
}

void forget_host(long pid) {
  if (pid <= 0 || process_alive(pid)) return;
  std::string dir = root();
  for (const char* progid : {"Kompas.Application.5", "Kompas.Application.7"}) {
    std::string path = dir + "/rot/" + progid + ".json";
    auto j = read_json(path);
    try {
      if (j && j->value("pid", 0L) == pid) std::remove(path.c_str());
    } catch (const std::exception&) {
    }
  }
  remove_host_file(dir, host_socket_path(pid));
  remove_host_file(dir, host_documents_path(pid));
}

void sweep_ended_hosts() {
  std::string dir = root();
  std::error_code ec;
  std::vector<long> ended;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("host-", 0) != 0) continue;
    size_t end = name.find('.', 5);
    if (end == std::string::npos || end == 5) continue;
    std::string digits = name.substr(5, end - 5);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    long pid = std::stol(digits);
    if (!process_alive(pid)) ended.push_back(pid);
  }
  for (long pid : ended) forget_host(pid);
}

void register_class(const std::string& progid, const ClassEntry& e) {
  Json j = {{"exe", e.exe}, {"clsid", e.clsid}};
  write_file_atomic(area("classes") + "/" + safe_name(progid) + ".json", j.dump());
}

void unregister_class(const std::string& progid) {
  std::remove((area("classes") + "/" + safe_name(progid) + ".json").c_str());
}

std::optional<ClassEntry> lookup_class(const std::string& progid) {
  auto j = read_json(area("classes") + "/" + safe_name(progid) + ".json");
  if (!j) return std::nullopt;
  return ClassEntry{j->value("exe", std::string()), j->value("clsid", std::string())};
}

void register_typelib(const std::string& guid, int major, int minor, int lcid, const TypeLibEntry& e) {
  Json j = {{"path", e.path}, {"name", e.name}};
  write_file_atomic(area("typelibs") + "/" + typelib_key(guid, major, minor, lcid) + ".json", j.dump());
}

void unregister_typelib(const std::string& guid, int major, int minor, int lcid) {
  std::remove((area("typelibs") + "/" + typelib_key(guid, major, minor, lcid) + ".json").c_str());
}

std::optional<TypeLibEntry> lookup_typelib(const std::string& guid, int major, int minor, int lcid) {
  auto j = read_json(area("typelibs") + "/" + typelib_key(guid, major, minor, lcid) + ".json");
  if (!j) return std::nullopt;
  return TypeLibEntry{j->value("path", std::string()), j->value("name", std::string())};
}

}  // namespace orvela::registry
