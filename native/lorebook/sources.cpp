// SPDX-License-Identifier: MIT
#include "lorebook/sources.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "common/platform.h"
#include "lorebook/errors.h"
#include "lorebook/patterns.h"
#include "lorebook/text.h"

namespace orvela::lorebook {
namespace fs = std::filesystem;

namespace {

bool is_dir(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Entry names of a folder in the order the file system lists them; an unreadable folder lists nothing,
// as a folder search passes over what it cannot read.
std::vector<std::string> list_names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  return names;
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The sort key of an installation folder: the number after the first "v" in its own name (0 without
// one), kept as digits so that any length compares as a number, then the whole path.
struct VersionKey {
  std::string number;
  std::string path;
  bool operator<(const VersionKey& o) const {
    if (number.size() != o.number.size()) return number.size() < o.number.size();
    if (number != o.number) return number < o.number;
    return path < o.path;  // UTF-8 byte order is code-point order
  }
};

VersionKey ver_key(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  auto digits = patterns::search_version_digits(text::decode(name));
  return VersionKey{digits.value_or("0"), path};
}

std::string env_trimmed(const char* name) { return text::strip(platform::env(name).value_or("")); }

// The absolute, lexically normal form of a path without a trailing separator, as a comparison key.
std::string path_key(const std::string& p) {
  std::string s = fs::absolute(fs::path(p)).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Installation root: the package folder's grandparent. The package folder holds the modules and the
// shared library they all load, so the library's own file names it.
std::string installation_root() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&installation_root), &info) == 0 || !info.dli_fname)
    throw std::runtime_error("cannot find the module's own file");
  char buf[PATH_MAX];
  if (!::realpath(info.dli_fname, buf)) throw FileError(errno, info.dli_fname);
  fs::path lib(buf);
  return lib.parent_path().parent_path().parent_path().string();
}

}  // namespace

std::optional<std::string> find_kompas_install_dir() {
  std::string override_dir = env_trimmed("KOMPAS_INSTALL_DIR");
  if (!override_dir.empty() && is_dir(override_dir)) return override_dir;
  // The host that KOMPAS_BIN names is the one the modules start and attach to; its help and constants
  // are beside its Bin folder, so the index reads the same installation the session talks to.
  if (auto bin = platform::env("KOMPAS_BIN"); bin && !bin->empty() && is_dir(*bin)) {
    fs::path folder = fs::path(*bin).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // "…/Bin/" names the same folder
    const std::string parent = folder.parent_path().string();
    if (!parent.empty() && (is_dir(parent + "/Help") || is_dir(parent + "/Bin"))) return parent;
  }

  std::vector<std::string> candidates;
  for (const char* vendor_root : {"C:\\Program Files\\ASCON", "C:\\Program Files (x86)\\ASCON"}) {
    std::string root = platform::map_windows_path(vendor_root);
    if (!is_dir(root)) continue;
    for (const std::string& name : list_names(root)) {
      // The Windows file system ignores case, and so does this match.
      if (ascii_lower(name).rfind("kompas-3d", 0) != 0) continue;
      std::string p = root + "/" + name;
      if (is_dir(p)) candidates.push_back(p);
    }
  }
  if (candidates.empty()) return std::nullopt;
  const std::string* best = &candidates.front();
  VersionKey best_key = ver_key(*best);
  for (const std::string& c : candidates) {
    VersionKey k = ver_key(c);
    if (best_key < k) {
      best_key = k;
      best = &c;
    }
  }
  return *best;
}

std::optional<std::string> find_gen_py_file(const std::string& guid_prefix) {
  std::vector<std::string> roots;
  if (auto local = platform::env("LOCALAPPDATA"); local && !local->empty())
    roots.push_back(platform::map_windows_path(*local) + "/Temp/gen_py");
  // The automation client keeps its generated modules under this same folder (one sub-folder per
  // interpreter version), so its own folder adds no root of its own.
  roots.push_back(platform::temp_dir() + "/gen_py");

  auto matches = [&](const std::string& name) {
    return name.size() >= guid_prefix.size() + 3 && name.compare(0, guid_prefix.size(), guid_prefix) == 0 &&
           name.compare(name.size() - 3, 3, ".py") == 0;
  };
  std::set<std::string> seen;
  std::vector<std::string> candidates;
  auto consider = [&](const std::string& p) {
    std::string key = path_key(p);
    if (seen.count(key)) return;
    if (!is_file(p)) return;
    seen.insert(key);
    candidates.push_back(p);
  };
  for (const std::string& root : roots) {
    if (!is_dir(root)) continue;
    for (const std::string& name : list_names(root))
      if (matches(name)) consider(root + "/" + name);
    for (const std::string& sub : list_names(root)) {
      if (sub.empty() || sub[0] == '.') continue;
      std::string dir = root + "/" + sub;
      if (!is_dir(dir)) continue;
      for (const std::string& name : list_names(dir))
        if (matches(name)) consider(dir + "/" + name);
    }
  }
  if (candidates.empty()) return std::nullopt;
  const std::string* best = nullptr;
  off_t best_size = -1;
  for (const std::string& c : candidates) {
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0) throw FileError(errno, c);
    if (st.st_size > best_size) {
      best_size = st.st_size;
      best = &c;
    }
  }
  return *best;
}

const ToolDecl kDiscoverSdkSourcesDecl{"discover_sdk_sources",
                                       {},
                                       "Dict[str, Optional[str]]",
                                       "The host's SDK and help files found on this computer.",
                                       AnnotationKind::Omitted};

SdkSources discover_sdk_sources() {
  SdkSources s;
  s.kompas_dir = find_kompas_install_dir();
  s.api5_gen_py = find_gen_py_file(kApi5GuidPrefix);
  s.api7_gen_py = find_gen_py_file(kApi7GuidPrefix);
  if (s.kompas_dir) {
    auto file_in = [&](const char* folder, const char* name) -> std::optional<std::string> {
      std::string p = *s.kompas_dir + "/" + folder + "/" + name;
      if (is_file(p)) return p;
      return std::nullopt;
    };
    s.ksapi = file_in("Bin", "ksapi.py");
    s.constants = file_in("Bin", "constants.py");
    s.constants3d = file_in("Bin", "constants3d.py");
    s.help_zip = file_in("Help", "KOMPAS_ru-RU.zip");
  }
  return s;
}

std::string get_index_db_path() {
  std::string override_path = env_trimmed("KOMPAS_SDK_INDEX_DB");
  if (!override_path.empty()) {
    fs::path folder = fs::path(path_key(override_path)).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw FileError(ec.value(), folder.string());
    if (!is_dir(folder.string())) throw FileError(EEXIST, folder.string());
    return override_path;
  }
  try {
    std::string data = installation_root() + "/data";
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec || !is_dir(data)) throw FileError(ec ? ec.value() : EEXIST, data);
    return data + "/kompas_sdk_index.db";
  } catch (const std::exception&) {
    return platform::temp_dir() + "/kompas_sdk_index.db";
  }
}

}  // namespace orvela::lorebook
