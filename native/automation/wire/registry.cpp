// SPDX-License-Identifier: MIT
#include "automation/wire/registry.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/platform.h"

namespace orvela::registry {
namespace {

using Json = nlohmann::json;

std::string area(const char* sub) {
  std::string d = platform::com_dir() + "/" + sub;
  platform::ensure_private_dir(d, "automation folder");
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

std::optional<Json> read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    return Json::parse(ss.str());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A process that has ended but was not reaped yet (a zombie: nobody may wait for a server started
// detached) is not running.
bool process_alive(long pid) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

std::string typelib_key(const std::string& guid, int major, int minor, int lcid) {
  std::string g;
  for (char c : guid) g += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return safe_name(g) + "-" + std::to_string(major) + "." + std::to_string(minor) + "-" + std::to_string(lcid);
}

}  // namespace

void write_file_atomic(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("cannot replace " + path);
  }
}

void register_running(const std::string& progid, const RunningEntry& e) {
  Json j = {{"socket", e.socket}, {"pid", e.pid}};
  write_file_atomic(area("rot") + "/" + safe_name(progid) + ".json", j.dump());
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
  RunningEntry e{j->value("socket", std::string()), j->value("pid", 0L)};
  if (!process_alive(e.pid) || ::access(e.socket.c_str(), F_OK) != 0) {
    std::remove(path.c_str());
    return std::nullopt;
  }
  return e;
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
