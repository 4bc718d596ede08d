// SPDX-License-Identifier: MIT
// The system layer of the Windows build: the same calls over kernel32. The child gets a private
// environment block and exactly its three standard handles (a handle list), so the host's PATH stays as
// it was and none of its other inheritable handles leaks into the panel.
#include "system_layer.h"

#include "profile.h"
#include "winlayer/text_utf16.h"

#include <algorithm>
#include <windows.h>

namespace vantrel {
namespace {

using orvela::winlayer::utf16_from_utf8;
using orvela::winlayer::utf8_from_utf16;

// Answers the library's system calls through kernel32 while its callers keep their texts in UTF-8:
// w widens an argument before a call and u8 narrows a result after it. Environment lists travel as
// NAME=value strings from child_environment to spawn_detached, which sorts them into the block
// CreateProcessW takes. A log handle from open_output_log stays the caller's through the start and
// is given back with close_output_log.
std::wstring w(const std::string& s) {
  std::u16string u = utf16_from_utf8(s);
  return std::wstring(u.begin(), u.end());
}

// Takes a count instead of looking for a terminator, so library_folder can pass just the part
// before the last backslash.
std::string u8(const wchar_t* s, size_t n) {
  return utf8_from_utf16(std::u16string(reinterpret_cast<const char16_t*>(s), n));
}

// Windows ignores letter case in variable names, so an inherited Path=x counts as PATH. The '='
// right after the name keeps PATHEXT apart.
bool same_name(const std::string& entry, const std::string& name) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(entry[i])) != std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace

std::string library_folder() {
  HMODULE h = nullptr;
  // The address of a function in this library finds the module it lives in. The reference count is
  // left alone, so there is nothing to release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&library_folder), &h))
    return {};
  wchar_t buf[kPathUnits];
  // A failure gives 0, hence an empty path, no backslash and an empty answer.
  DWORD n = GetModuleFileNameW(h, buf, kPathUnits);
  std::wstring path(buf, n);
  size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::string() : u8(path.data(), slash);
}

bool path_exists(const std::string& path) {
  return !path.empty() && GetFileAttributesW(w(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> temp_folder() {
  wchar_t buf[kPathUnits];
  DWORD n = GetTempPathW(kPathUnits, buf);
  // A result of kPathUnits or more is the room needed, not text written. Trailing backslashes go
  // next, because launch_panel adds its own separator.
  if (n == 0 || n >= kPathUnits) return std::nullopt;
  while (n > 0 && buf[n - 1] == L'\\') --n;
  return u8(buf, n);
}

bool append_launch_log(const std::string& path, std::string_view line) {
  HANDLE h = CreateFileW(w(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == line.size();
}

OutputLog open_output_log(const std::string& path) {
  // Emptied when made anew, then appended to, so a running panel's later writes leave no hole.
  HANDLE h = CreateFileW(w(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? kNoLog : reinterpret_cast<OutputLog>(h);
}

void close_output_log(OutputLog log) {
  if (log != kNoLog) CloseHandle(reinterpret_cast<HANDLE>(log));
}

std::optional<std::string> host_environment_value(const char* name) {
  std::vector<wchar_t> buf(16384);
  DWORD n = GetEnvironmentVariableW(w(name).c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  if (n >= buf.size()) n = static_cast<DWORD>(buf.size() - 1);  // longer than the read: cut
  return u8(buf.data(), n);
}

std::vector<std::string> child_environment(const std::optional<std::string>& path_value,
                                           const std::string& pythonpath, const std::string& ioencoding) {
  std::vector<std::string> env;
  wchar_t* block = GetEnvironmentStringsW();
  // The strings follow one another and an empty one closes the block; each step skips a string and
  // its NUL. Each is copied into env or dropped, so the block can be freed right after.
  for (const wchar_t* p = block; p && *p; p += wcslen(p) + 1) {
    std::string entry = u8(p, wcslen(p));
    if ((path_value && same_name(entry, "PATH")) || same_name(entry, "PYTHONPATH") ||
        same_name(entry, "PYTHONIOENCODING"))
      continue;
    env.push_back(std::move(entry));
  }
  if (block) FreeEnvironmentStringsW(block);
  if (path_value) env.push_back("PATH=" + *path_value);
  env.push_back("PYTHONPATH=" + pythonpath);
  env.push_back("PYTHONIOENCODING=" + ioencoding);
  return env;
}

std::optional<std::string> environment_value(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& e : env)
    if (same_name(e, std::string(name))) return e.substr(name.size() + 1);
  return std::nullopt;
}

std::optional<std::string> search_path(const std::string& name, const std::optional<std::string>& path_value) {
  if (!path_value || name.empty()) return std::nullopt;
  std::vector<std::string> names{name};
  // A name without a dot is tried as given and then with .exe in one folder before the next folder
  // is looked at, so folder order outweighs the ending.
  if (name.find('.') == std::string::npos) names.push_back(name + ".exe");
  size_t pos = 0;
  const std::string& p = *path_value;
  while (pos <= p.size()) {
    size_t end = p.find(';', pos);
    if (end == std::string::npos) end = p.size();
    // C:\bin and \\host\share pass the test below; bin, \bin and C:bin are skipped, since each
    // depends on a current folder or drive.
    std::string dir = p.substr(pos, end - pos);
    pos = end + 1;
    // Only absolute folders: never the current folder or one relative to it.
    bool absolute = (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) || dir.rfind("\\\\", 0) == 0;
    if (!absolute) continue;
    for (const auto& n : names) {
      std::string candidate = dir + (dir.back() == '\\' ? "" : "\\") + n;
      DWORD a = GetFileAttributesW(w(candidate).c_str());
      if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
    }
  }
  return std::nullopt;
}

int spawn_detached(const std::string& program, const std::vector<std::string>&, const std::string& command_line,
                   const std::vector<std::string>& env, const std::string& cwd, OutputLog log) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE out = log == kNoLog ? CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, 0, nullptr)
                             : reinterpret_cast<HANDLE>(log);
  // The log was opened without inheritance, and a handle in the list must be inheritable.
  if (log != kNoLog) SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  // The attribute list keeps a pointer to this array, so the array must live until
  // DeleteProcThreadAttributeList. Output and errors share one handle, so two entries cover all
  // three streams.
  HANDLE handles[2] = {nul_in, out};
  SIZE_T size = 0;
  // This call is expected to fail and only reports the size of the buffer to make.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attr_buf(size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  bool have_list = InitializeProcThreadAttributeList(attrs, 1, 0, &size) &&
                   UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                             sizeof handles, nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul_in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = out;
  si.lpAttributeList = have_list ? attrs : nullptr;

  std::vector<std::wstring> entries;
  for (const auto& e : env) entries.push_back(w(e));
  // child_environment adds its variables at the end, while Windows expects the block sorted by
  // name without regard to letter case.
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  // A=1 and B=2 become A=1, NUL, B=2, NUL, and the line below adds the NUL that closes the block.
  for (const auto& e : entries) block += e + L'\0';
  block += L'\0';

  std::wstring app = w(program), dir = w(cwd), cmd = w(command_line);
  // CreateProcessW may write into its command line, so it gets a writable copy with its own NUL.
  std::vector<wchar_t> cmd_buf(cmd.begin(), cmd.end());
  cmd_buf.push_back(0);
  // Inheritance only through the list; without a list (an old system) nothing is inherited at all.
  BOOL inherit_handles = have_list ? TRUE : FALSE;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0);
  PROCESS_INFORMATION pi{};
  DWORD err = 0;
  // The first try takes the child out of the host's job; where the job forbids that it fails, and
  // the second try stays inside. The error kept is the second one's.
  if (!CreateProcessW(app.c_str(), cmd_buf.data(), nullptr, nullptr, inherit_handles, flags | CREATE_BREAKAWAY_FROM_JOB,
                      block.data(), dir.c_str(), &si.StartupInfo, &pi) &&
      !CreateProcessW(app.c_str(), cmd_buf.data(), nullptr, nullptr, inherit_handles, flags, block.data(), dir.c_str(),
                      &si.StartupInfo, &pi))
    err = GetLastError();
  if (!err) {
    // Closing these handles does not end the child; it only drops our references to it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (have_list) DeleteProcThreadAttributeList(attrs);
  if (nul_in != INVALID_HANDLE_VALUE) CloseHandle(nul_in);
  // Only the null device opened here is closed; launch_panel closes the log itself.
  if (log == kNoLog && out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return static_cast<int>(err);
}

}  // namespace vantrel
