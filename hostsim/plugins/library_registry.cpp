// SPDX-License-Identifier: MIT
#include "plugins/library_registry.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "automation/wire/file_trust.h"
#include "common/platform.h"
#include "core/replace_file.h"
#include "dispatch/dispatch.h"
#include "winlayer/text_utf16.h"

namespace hostsim::plugins {
namespace {

using server::ComFailure;
using Json = nlohmann::json;

// Keeps the persistent list of application libraries and runs the ones loaded into this process.
// The entries read from and written to the JSON file say what should be loaded, while a separate
// list holds what is loaded now, and the two are indexed independently. Attaching an entry or
// starting the host goes through one loader, which opens the shared object, checks its exports and
// reads its menu text straight from the ELF file. Each setter changes memory first and then
// rewrites the whole file.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);

// The bytes of the named section of an ELF64 file; empty when it has none.
std::string elf_section(const std::string& path, const char* wanted) {
  std::ifstream f(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The size test comes first, so the magic and class bytes are looked at only when a full header
  // is there. A file that cannot be opened gives no data and leaves here too.
  if (data.size() < sizeof(Elf64_Ehdr) || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0 ||
      data[EI_CLASS] != ELFCLASS64)
    return {};
  Elf64_Ehdr eh;
  std::memcpy(&eh, data.data(), sizeof eh);
  auto header = [&](size_t i, Elf64_Shdr& sh) {
    size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
    if (at + sizeof sh > data.size()) return false;
    std::memcpy(&sh, data.data() + at, sizeof sh);
    return true;
  };
  Elf64_Shdr names;
  // Section names are offsets into a string table that is itself a section, so its header is
  // needed before any name can be compared.
  if (eh.e_shstrndx >= eh.e_shnum || !header(eh.e_shstrndx, names)) return {};
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!header(i, sh) || names.sh_offset + sh.sh_name >= data.size()) continue;
    const char* name = data.data() + names.sh_offset + sh.sh_name;
    // The comparison is bounded by the bytes left in the file, since a name need not end before
    // the data does.
    if (std::strncmp(name, wanted, data.size() - (names.sh_offset + sh.sh_name)) != 0) continue;
    if (sh.sh_offset + sh.sh_size > data.size()) return {};
    return data.substr(sh.sh_offset, sh.sh_size);
  }
  return {};
}

// Answers 0 when fewer than four bytes remain, so a record cut off by the end of the section fails
// the match on 4 in menu_text instead of being read past the end.
uint32_t u32(const std::string& s, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
  return v;
}

// The text of the one command of menu `id` (language 1033) in the library's resource section.
std::string menu_text(const std::string& section, unsigned id) {
  if (section.size() < 16 || section.compare(0, 5, "VRSRC") != 0) return {};
  uint32_t count = u32(section, 8);
  for (uint32_t i = 0; i < count; ++i) {
    // Records are 20 bytes each after a 16-byte header: record 2 starts at 16 + 40 = 56, with its
    // three keys at 56, 60 and 64, its data offset at 68 and its size at 72.
    size_t at = 16 + 20 * static_cast<size_t>(i);
    if (u32(section, at) != 4 || u32(section, at + 4) != id || u32(section, at + 8) != 1033) continue;
    uint32_t off = u32(section, at + 12), size = u32(section, at + 16);
    if (size < 10 || off + size > section.size()) return {};
    std::u16string text;
    // The text starts 8 bytes into the data, as little-endian 16-bit units. With size 14 at most
    // three units are read, at off + 8, + 10 and + 12; a zero unit ends it sooner.
    for (size_t k = off + 8; k + 1 < off + size; k += 2) {
      char16_t c = static_cast<char16_t>(static_cast<unsigned char>(section[k]) |
                                         (static_cast<unsigned char>(section[k + 1]) << 8));
      if (!c) break;
      text.push_back(c);
    }
    return orvela::winlayer::utf8_from_utf16(text);
  }
  return {};
}

}  // namespace

LibraryRegistry& LibraryRegistry::instance() {
  static LibraryRegistry r;
  return r;
}

LibraryRegistry::LibraryRegistry() {
  file_ = orvela::platform::com_dir_path() + "/host-libraries.json";
  // The registry names code the host runs as this user, so only a file of ours that nobody else could
  // have written counts (read through the opened file itself, never through a link); anything else is
  // told once and the host starts as without a registry. The next save replaces it.
  orvela::privfile::ReadResult read = orvela::privfile::read_private(file_);
  if (read.kind == orvela::privfile::ReadKind::Untrusted) {
    const std::string why = orvela::privfile::distrust_reason(file_, false).value_or("его нельзя проверить");
    std::fprintf(stderr, "Реестр библиотек %s не прочитан: %s. Библиотеки из него не загружаются.\n",
                 file_.c_str(), why.c_str());
    std::fflush(stderr);
    return;
  }
  if (read.kind != orvela::privfile::ReadKind::Read) return;
  Json j = Json::parse(read.text, nullptr, /*allow_exceptions=*/false);
  // Text that does not parse gives a discarded value, which is no object, so the registry starts
  // empty.
  if (!j.is_object()) return;
  for (const auto& name : j.value("folders", Json::array()))
    if (name.is_string()) folders_.push_back(name.get<std::string>());
  active_ = j.value("active_folder", std::string());
  for (const auto& e : j.value("libraries", Json::array())) {
    if (!e.is_object()) continue;
    entries_.push_back({e.value("path", std::string()), e.value("folder", std::string()), e.value("attach", false),
                        e.value("enable", false), e.value("auto_start", int64_t{0})});
  }
}

void LibraryRegistry::save() const {
  Json libs = Json::array();
  for (const auto& e : entries_)
    libs.push_back({{"path", e.path}, {"folder", e.folder}, {"attach", e.attach}, {"enable", e.enable},
                    {"auto_start", e.auto_start}});
  Json j = {{"folders", folders_}, {"active_folder", active_}, {"libraries", libs}};
  int err = 0;
  if (!files::replace_file_text(file_, j.dump(2), orvela::platform::kPrivateFileMode, &err))
    throw ComFailure(kFail, "Реестр библиотек " + file_ + " не записан: " + std::strerror(err));
}

void LibraryRegistry::add_folder(const std::string& name) {
  for (const auto& f : folders_)
    if (f == name) throw ComFailure(kFail, "Папка библиотек «" + name + "» уже существует.");
  folders_.push_back(name);
  save();
}

void LibraryRegistry::set_active_folder(const std::string& name) {
  for (const auto& f : folders_) {
    if (f == name) {
      active_ = name;
      save();
      return;
    }
  }
  throw ComFailure(kFail, "Нет папки библиотек «" + name + "».");
}

size_t LibraryRegistry::add(const std::string& path, const std::string& folder) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw ComFailure(kFail, "Файл библиотеки не найден: " + path);
  // The three flags keep their defaults, so a new entry is not loaded at start until all are set.
  // Entries are only ever appended, so the returned index stays valid.
  entries_.push_back({path, folder.empty() ? active_ : folder});
  save();
  return entries_.size() - 1;
}

const LoadedLibrary& LibraryRegistry::load(const std::string& path) {
  // A path already loaded is answered from the list, so its exports are not called again. Paths
  // are compared as text.
  for (const auto& l : loaded_)
    if (l.path == path) return l;
  // RTLD_NOW makes an unresolved symbol fail here rather than in a later call, and RTLD_LOCAL
  // keeps one library's exports from serving another's lookups.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw ComFailure(kFail, "Библиотека не загружена: " + std::string(::dlerror()));
  auto id = reinterpret_cast<unsigned (*)()>(::dlsym(h, "LIBRARYID"));
  auto name = reinterpret_cast<const char16_t* (*)()>(::dlsym(h, "LIBRARYNAMEW"));
  auto entry = reinterpret_cast<void (*)(unsigned)>(::dlsym(h, "LIBRARYENTRY"));
  if (!id || !name || !entry) {
    ::dlclose(h);
    throw ComFailure(kFail, "Файл " + path + " не является прикладной библиотекой КОМПАС-3D: нет функций "
                            "LIBRARYID, LIBRARYNAMEW и LIBRARYENTRY.");
  }
  LoadedLibrary l;
  l.path = path;
  l.id = id();
  const char16_t* n = name();
  // A null name becomes an empty one, and a name with no terminator is cut at 1024 units.
  size_t len = 0;
  while (n && n[len] && len < 1024) ++len;
  l.name = n ? orvela::winlayer::utf8_from_utf16(std::u16string_view(n, len)) : std::string();
  l.menu_text = menu_text(elf_section(path, ".vantrel_rsrc"), l.id);
  l.handle = h;
  l.entry = entry;
  loaded_.push_back(std::move(l));
  // The reference holds only until loaded_ next changes.
  return loaded_.back();
}

void LibraryRegistry::set_attach(size_t index, bool on) {
  LibraryEntry& e = entries_.at(index);
  if (on) {
    // Loading comes before the flag is set, so a throw leaves the entry and the file as they were.
    load(e.path);
  } else {
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it)
      if (it->path == e.path) {
        // Later libraries move down one: with A, B and C loaded, dropping B makes C number 1 for
        // pick_command.
        loaded_.erase(it);
        break;
      }
  }
  e.attach = on;
  save();
}

void LibraryRegistry::set_enable(size_t index, bool on) {
  entries_.at(index).enable = on;
  save();
}

void LibraryRegistry::set_auto_start(size_t index, int64_t status) {
  entries_.at(index).auto_start = status;
  save();
}

void LibraryRegistry::load_at_start() {
  for (const auto& e : entries_) {
    if (!e.attach || !e.enable || !e.auto_start) continue;
    try {
      load(e.path);
    } catch (const std::exception&) {
      // A library that no longer loads is skipped, as the host skips it; its entry stays.
    }
  }
}

void LibraryRegistry::pick_command(size_t index) {
  // The index counts loaded libraries, not entries: if only entry 3 is loaded, its number here is
  // 0.
  if (index >= loaded_.size()) throw ComFailure(kFail, "Нет загруженной библиотеки с номером " + std::to_string(index));
  loaded_[index].entry(1);
}

}  // namespace hostsim::plugins
