// SPDX-License-Identifier: MIT
#include "profile.h"

#include "winlayer/text_utf16.h"

#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantrel {

// Turns the raw bytes of a configuration file into one key's value. read_profile_string gathers
// the bytes, decode_profile_text makes them UTF-16, and profile_value scans the result line by
// line. Nothing is kept between calls, so each lookup opens and parses the file again. A file that
// cannot be opened, a missing section and a missing key all end in the same empty optional, which
// lets launch_panel put its built-in value in place.
std::u16string decode_profile_text(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Starts past the two mark bytes and takes the low byte first: 41 04 gives 0x0441. The casts
    // to unsigned char keep a byte of 0x80 or more from sign-extending over the other half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    if (bytes.size() % 2) out.push_back(u'\xFFFD');  // a torn last unit
    return out;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return orvela::winlayer::utf16_from_utf8(bytes);
}

// Covers ASCII and the Russian capitals, whose small letters lie 32 higher (0x0410 becomes
// 0x0430); Ё lies outside that run and is mapped by hand. Other letters compare exactly.
static char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= u'\x0410' && c <= u'\x042F') return c + 32;  // А..Я
  if (c == u'\x0401') return u'\x0451';                   // Ё
  return c;
}

static bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

static bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

static std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::u16string> profile_value(std::u16string_view text, std::u16string_view section,
                                            std::u16string_view key, std::size_t max_units) {
  bool in_section = false, section_seen = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(u'\n', pos);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = trim(text.substr(pos, end - pos));
    // Moves on before a continue below can skip the rest of the body. After the last line pos is
    // text.size() + 1, which ends the loop.
    pos = end + 1;
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      std::size_t close = line.find(u']');
      std::u16string_view name = trim(line.substr(1, close == std::u16string_view::npos ? line.size() - 1 : close - 1));
      // Only the first section of the name is read, as the system's reader does.
      if (in_section) return std::nullopt;
      in_section = !section_seen && same_name(name, section);
      if (in_section) section_seen = true;
      continue;
    }
    if (!in_section) continue;
    std::size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    if (!same_name(trim(line.substr(0, eq)), key)) continue;
    std::u16string_view value = trim(line.substr(eq + 1));
    // Quotes go after trimming, so blanks inside them survive: " a " keeps both spaces. A lone
    // quote is shorter than two units and stays.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // Answered here because max_units - 1 would wrap to a huge number for 0.
    if (max_units == 0) return std::u16string();
    if (value.size() > max_units - 1) value = value.substr(0, max_units - 1);
    return std::u16string(value);
  }
  return std::nullopt;
}

std::optional<std::u16string> read_profile_string(const std::string& path, std::u16string_view section,
                                                  std::u16string_view key, std::size_t max_units) {
  std::string bytes;
  char buf[4096];
#ifdef _WIN32
  std::u16string wpath = orvela::winlayer::utf16_from_utf8(path);
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wpath.c_str()), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) {
    bytes.append(buf, n);
    if (bytes.size() > (1u << 20)) break;  // a configuration file is small; never read a huge one whole
  }
  CloseHandle(h);
#else
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop like the end of the file, and what arrived before it is still
    // parsed.
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > (1u << 20)) break;  // a configuration file is small; never read a huge one whole
  }
  ::close(fd);
#endif
  return profile_value(decode_profile_text(bytes), section, key, max_units);
}

}  // namespace vantrel
