// SPDX-License-Identifier: MIT
// Vantrel_MCP: the application library the host loads into its own process. It names itself, offers one
// menu command and starts the panel program as a separate windowless interpreter: once by itself 2.5 s
// after it is loaded (the rail, unless a rail window already exists) and once for each pick of the menu
// command (the panel). It never waits for the panel and shares nothing with it but the command line,
// the environment and the working folder.
//
// The host runs many threads and outlives every panel, so a launch changes nothing of the host: the
// child's environment is composed privately (the host's PATH and PYTHONPATH stay as they were, however
// many launches there are), and the child gets exactly three descriptors, never the host's sockets or
// files. Two launches at once therefore cannot disturb each other either.
//
// The library links only the C library and libX11 (its C++ runtime is linked in statically), so it
// needs nothing beside it at run time.
#include "message_layer.h"
#include "profile.h"
#include "system_layer.h"
#include "winlayer/text_utf16.h"
#ifndef _WIN32
#include "winlayer/winlayer.h"
#endif

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>
#endif

#ifndef VANTREL_BUILTIN_PYTHON
#define VANTREL_BUILTIN_PYTHON "/usr/bin/python3"
#endif
#ifndef VANTREL_BUILTIN_PYTHONW
#define VANTREL_BUILTIN_PYTHONW VANTREL_BUILTIN_PYTHON
#endif
#ifndef VANTREL_BUILTIN_SRCDIR
#define VANTREL_BUILTIN_SRCDIR "/opt/orvela/src"
#endif
#ifndef VANTREL_BARE_PYTHON
#define VANTREL_BARE_PYTHON "python3"
#endif
#ifndef VANTREL_PANEL_MODULE_FILE
#define VANTREL_PANEL_MODULE_FILE "sidekeel.so"
#endif

namespace vantrel {
namespace {

using orvela::winlayer::utf16_from_utf8;
using orvela::winlayer::utf8_from_utf16;

constexpr char16_t kLibraryName[] = u"ZU-Dizozivor КОМПАС-3D (MCP)";
constexpr char16_t kMenuText[] = u"Открыть / скрыть ИИ-панель";
constexpr char16_t kRailTitle[] = u"КОМПАС-3D × ZO-Zivizu";
constexpr unsigned kLibraryId = 100;

// Sizes in UTF-16 units, terminator included.
constexpr std::size_t kCommandUnits = 1500;
constexpr std::size_t kBoxUnits = 1200;
constexpr std::size_t kOldPathUnits = 16380;  // read into 16,384
constexpr std::size_t kPathValueUnits = 18000;

#ifndef _WIN32
// ---- Resources ------------------------------------------------------------------------------------
// On Windows menu 100 and string 100 are resources of the DLL. Here they live in the ELF section
// ".vantrel_rsrc", which the host reads from the file. Layout, all numbers little-endian:
//   offset 0   8 bytes  magic "VRSRC\0\1\0" (format 1)
//   offset 8   uint32   entry count N
//   offset 12  uint32   0
//   offset 16  N entries of 5 x uint32: type (4 = menu, 6 = string block), id, language,
//              offset of the data from the section's start, size of the data in bytes
//   then the data, each in its Win32 binary form:
//   - menu 100: a MENUHEADER (version 0, header size 0) and one item: WORD flags 0x0080 (end of menu),
//     WORD command id 1, the NUL-terminated UTF-16 text;
//   - string block 7 (strings 96..111): sixteen counted UTF-16 strings (WORD length, no NUL), all empty
//     but string 100, the fifth.
constexpr std::size_t kMenuTextUnits = sizeof(kMenuText) / sizeof(char16_t);  // with its NUL
constexpr std::size_t kNameUnits = sizeof(kLibraryName) / sizeof(char16_t) - 1;

struct ResourceEntry {
  std::uint32_t type, id, language, offset, size;
};

struct ResourceSection {
  char magic[8];
  std::uint32_t count;
  std::uint32_t reserved;
  ResourceEntry entries[2];
  std::uint16_t menu[4 + kMenuTextUnits];
  std::uint16_t strings[16 + kNameUnits];
};

constexpr ResourceSection make_resources() {
  ResourceSection r{};
  const char magic[8] = {'V', 'R', 'S', 'R', 'C', 0, 1, 0};
  for (int i = 0; i < 8; ++i) r.magic[i] = magic[i];
  r.count = 2;
  r.entries[0] = {4, kLibraryId, 1033, static_cast<std::uint32_t>(offsetof(ResourceSection, menu)),
                  static_cast<std::uint32_t>(sizeof(r.menu))};
  r.entries[1] = {6, kLibraryId / 16 + 1, 1033, static_cast<std::uint32_t>(offsetof(ResourceSection, strings)),
                  static_cast<std::uint32_t>(sizeof(r.strings))};
  r.menu[0] = 0;       // version
  r.menu[1] = 0;       // header size
  r.menu[2] = 0x0080;  // MF_END
  r.menu[3] = 1;       // command id
  for (std::size_t i = 0; i < kMenuTextUnits; ++i) r.menu[4 + i] = kMenuText[i];
  std::size_t at = 0;
  for (unsigned s = 96; s < 112; ++s) {
    if (s == kLibraryId) {
      r.strings[at++] = static_cast<std::uint16_t>(kNameUnits);
      for (std::size_t i = 0; i < kNameUnits; ++i) r.strings[at++] = kLibraryName[i];
    } else {
      r.strings[at++] = 0;
    }
  }
  return r;
}

[[gnu::section(".vantrel_rsrc"), gnu::used]] const ResourceSection kResources = make_resources();
#endif  // the DLL carries the same two as resources (vantrel_mcp.rc)

// ---- Launch -----------------------------------------------------------------------------------------

std::u16string cut(std::u16string s, std::size_t units) {
  if (units && s.size() > units - 1) s.resize(units - 1);
  return s;
}

// A path of the configuration file in the platform's form: here "\" reads "/".
std::u16string as_path(std::u16string s) {
  if (kSep != u'\\')
    for (auto& c : s)
      if (c == u'\\') c = kSep;
  return s;
}

std::u16string folder_of(const std::u16string& path) {
  std::size_t slash = path.rfind(kSep);
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// The command line split as the Windows runtime splits it: blanks separate arguments outside quotes,
// 2n backslashes before a quote give n and toggle quoting, 2n+1 give n and a literal quote, "" inside
// quotes is a literal quote; the program name (the first argument) is taken up to its closing quote as is.
std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> out;
  std::size_t i = 0, n = line.size();
  std::u16string first;
  if (i < n && line[i] == u'"') {
    ++i;
    while (i < n && line[i] != u'"') first.push_back(line[i++]);
    if (i < n) ++i;
  } else {
    while (i < n && line[i] != u' ' && line[i] != u'\t') first.push_back(line[i++]);
  }
  out.push_back(first);
  for (;;) {
    while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t slashes = 0;
      while (i < n && line[i] == u'\\') {
        ++slashes;
        ++i;
      }
      if (i < n && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg.push_back(u'"');
          ++i;
        } else if (quoted && i + 1 < n && line[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(slashes, u'\\');
        if (i < n && (quoted || (line[i] != u' ' && line[i] != u'\t'))) arg.push_back(line[i++]);
      }
    }
    out.push_back(std::move(arg));
  }
  return out;
}

void launch_panel(std::u16string_view mode) {
  // 1-2. The library folder and its configuration file.
  std::u16string folder = cut(utf16_from_utf8(library_folder()), kPathUnits);
  std::string ini = utf8_from_utf16(folder + kSep + u"Vantrel_MCP.ini");
  std::u16string python = as_path(
      read_profile_string(ini, u"Paths", u"PythonExe").value_or(utf16_from_utf8(VANTREL_BUILTIN_PYTHON)));
  std::u16string src = as_path(
      read_profile_string(ini, u"Paths", u"SrcDir").value_or(utf16_from_utf8(VANTREL_BUILTIN_SRCDIR)));

  // 3. A source tree beside the library wins over the file.
  if (path_exists(utf8_from_utf16(folder + kSep + u"src" + kSep + u"orvela" + kSep) + VANTREL_PANEL_MODULE_FILE))
    src = cut(folder + kSep + u"src", kPathUnits);

  // 4. The interpreter's fall-backs. A bare name exists when PATH holds it: the host's current folder
  // is no place to take a program from.
  std::optional<std::string> host_path_value = host_environment_value("PATH");
  auto exists = [&](const std::u16string& p) {
    std::string u = utf8_from_utf16(p);
    return p.find(kSep) != std::u16string::npos ? path_exists(u) : search_path(u, host_path_value).has_value();
  };
  if (!exists(python)) {
    python = exists(utf16_from_utf8(VANTREL_BUILTIN_PYTHONW)) ? utf16_from_utf8(VANTREL_BUILTIN_PYTHONW)
                                                  : utf16_from_utf8(VANTREL_BARE_PYTHON);
  }

  // 5-6. The child's environment, composed apart from the host's.
  std::optional<std::string> path_value;
  const bool has_folder = python.find(kSep) != std::u16string::npos;
  if (has_folder) {
    std::u16string d = folder_of(python);
    const std::u16string sep(1, kSep), list(1, kListSep);
    std::u16string value = d + list + d + sep + u"Library" + sep + u"bin" + list + d + sep + u"Library" + sep +
                           u"mingw-w64" + sep + u"bin" + list + d + sep + u"Scripts" + list + d + sep + u"DLLs";
    if (host_path_value && !host_path_value->empty())
      value += list + cut(utf16_from_utf8(*host_path_value), kOldPathUnits + 1);
    path_value = utf8_from_utf16(cut(value, kPathValueUnits));
  }
  std::vector<std::string> env = child_environment(path_value, utf8_from_utf16(src), "utf-8");

  // 7. The launch log records the attempt before it is made.
  std::optional<std::string> tmp = temp_folder();
  if (tmp) {
    append_launch_log(*tmp + utf8_from_utf16(std::u16string(1, kSep)) + "vantrel_rtw.log", "[LIBRARYENTRY] mode=" + utf8_from_utf16(mode) + " | pyExe=" +
                                                     utf8_from_utf16(python) + " | srcDir=" +
                                                     utf8_from_utf16(src) + "\r\n");
  }

  // 8. The command line, as an interpreter would be given it.
  std::u16string command =
      cut(u"\"" + python + u"\" -m orvela.sidekeel --mode " + std::u16string(mode), kCommandUnits);

  // 9-12. The output log, then the start.
  OutputLog out_log =
      tmp ? open_output_log(*tmp + utf8_from_utf16(std::u16string(1, kSep)) + "vantrel_panel_stderr.log") : kNoLog;
  std::vector<std::u16string> words = split_command_line(command);
  std::vector<std::string> argv;
  for (const auto& w : words) argv.push_back(utf8_from_utf16(w));
  int err = ENOENT;
  std::optional<std::string> program;
  if (words[0].find(kSep) != std::u16string::npos)
    program = argv[0];
  else
    program = search_path(argv[0], environment_value(env, "PATH"));
  if (program) err = spawn_detached(*program, argv, utf8_from_utf16(command), env, utf8_from_utf16(src), out_log);
  close_output_log(out_log);
  if (!err) return;

  // 13. Both starts failed.
  std::u16string text = cut(u"Не удалось запустить ИИ-панель Vantrel MCP.\nКоманда: " + command +
                                u"\nПроверьте файл Vantrel_MCP.ini.",
                            kBoxUnits);
  show_error_box(text, kLibraryName);
}

#ifdef _WIN32
DWORD WINAPI rail_autostart(LPVOID) {
  Sleep(2500);
  if (!::FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(kRailTitle))) launch_panel(u"rail");
  return 0;
}
#else
void* rail_autostart(void*) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the host's signals are for the host's own threads
  timespec wait{2, 500'000'000};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
  if (!orvela::winlayer::FindWindowW(nullptr, kRailTitle)) launch_panel(u"rail");
  return nullptr;
}

// Stands for DllMain's process attach. The library pins itself first: its auto-start thread and the
// waiters that reap its children run its code, and a host that unloaded it under them would crash.
[[gnu::constructor]] void on_load() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&on_load), &info) && info.dli_fname)
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return;
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t t;
  ::pthread_create(&t, &attr, rail_autostart, nullptr);
  ::pthread_attr_destroy(&attr);
}
#endif

}  // namespace
}  // namespace vantrel

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    // The thread holds a reference of its own to the library until it ends.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DllMain), &self);
    HANDLE t = CreateThread(nullptr, 0, [](LPVOID m) -> DWORD {
      vantrel::rail_autostart(nullptr);
      FreeLibraryAndExitThread(static_cast<HMODULE>(m), 0);
    }, self, 0, nullptr);
    if (t) CloseHandle(t);
    else if (self) FreeLibrary(self);
  }
  return TRUE;
}
#endif

extern "C" {

[[gnu::visibility("default")]] unsigned LIBRARYID() { return vantrel::kLibraryId; }

[[gnu::visibility("default")]] const char16_t* LIBRARYNAMEW() { return vantrel::kLibraryName; }

[[gnu::visibility("default")]] void LIBRARYENTRY(unsigned /*command*/) { vantrel::launch_panel(u"panel"); }

}
