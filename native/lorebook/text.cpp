// SPDX-License-Identifier: MIT
#include "lorebook/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lorebook/errors.h"

namespace orvela::lorebook::text {

std::u32string decode(std::string_view b) {
  std::u32string out;
  out.reserve(b.size());
  const size_t n = b.size();
  size_t i = 0;
  // The bounds test comes first, so a sequence cut off by the end of the input counts as
  // ill-formed and nothing is read past it.
  auto cont = [&](size_t k, unsigned lo, unsigned hi) {
    return k < n && static_cast<unsigned char>(b[k]) >= lo && static_cast<unsigned char>(b[k]) <= hi;
  };
  while (i < n) {
    unsigned c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The valid range of the second byte depends on the lead byte (no overlong forms, no surrogates,
    // nothing above U+10FFFF); later bytes are always 80..BF.
    int need;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // Stray continuation bytes 80..BF and the bytes C0, C1 and F5..FF cannot start a character;
      // each one becomes its own replacement.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shift leaves the payload bits of the lead byte: 5, 4 or 3 for one, two or three
    // following bytes. For D0 B0 the lead gives 10 hex, and (10 << 6) | 30 in hex is U+0430.
    char32_t cp = c & (0x3F >> need);
    size_t k = i + 1;
    bool ok = true;
    for (int m = 0; m < need; ++m, ++k) {
      if (!(m == 0 ? cont(k, lo, hi) : cont(k, 0x80, 0xBF))) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(b[k]) & 0x3F);
    }
    if (!ok) {
      // One replacement for the lead byte and the continuation bytes that were still valid.
      out.push_back(0xFFFD);
      // k stands on the byte that did not fit, which is then read afresh as a possible lead: E2 82
      // 41 gives U+FFFD and "A". Since k is at least i + 1, the loop always advances.
      i = k;
      continue;
    }
    out.push_back(cp);
    i = k;
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    // Values above U+10FFFF are replaced too, so the output is well-formed UTF-8 for any input.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string strip(std::string_view utf8) { return encode(py_strip(decode(utf8))); }

std::vector<std::u32string> splitlines(std::u32string_view s) {
  std::vector<std::u32string> lines;
  size_t start = 0, i = 0;
  const size_t n = s.size();
  while (i < n) {
    char32_t c = s[i];
    bool brk = c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E ||
               c == 0x85 || c == 0x2028 || c == 0x2029;
    if (!brk) {
      ++i;
      continue;
    }
    lines.emplace_back(s.substr(start, i - start));
    // A "\r\n" pair is stepped over as one end; taken singly, it would add an empty line between
    // the two.
    i += (c == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  // Text that ends with a line end gets no empty last line: "a\n" gives one line, while "a\n\nb"
  // gives three with an empty one in the middle.
  if (start < n) lines.emplace_back(s.substr(start));
  return lines;
}

std::size_t length(std::string_view utf8) {
  std::size_t k = 0;
  // Counts the bytes that are not of the form 10xxxxxx, that is, one per character: "да" is four
  // bytes and counts as 2.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++k;
  return k;
}

std::string prefix(std::string_view utf8, std::size_t n) {
  std::size_t k = 0, i = 0;
  for (; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of character n + 1, so the continuation bytes of character n are
      // still included and no character is split. For "да" and n = 1 the cut falls after two
      // bytes; a text shorter than n is returned whole.
      if (k == n) break;
      ++k;
    }
  }
  return std::string(utf8.substr(0, i));
}

std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(errno, path);
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      // A signal that interrupts the read is not a failure; the same read is tried again.
      if (errno == EINTR) continue;
      // The error number is saved first because close may overwrite errno.
      int e = errno;
      ::close(fd);
      throw FileError(e, path);
    }
    if (r == 0) break;
    data.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return data;
}

std::string read_text_file(const std::string& path) {
  std::string raw = read_file(path);
  // Carriage returns are plain bytes in UTF-8 and never part of a multi-byte sequence, so the line
  // ends can be normalised before decoding with the same result as after.
  std::string norm;
  norm.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      norm.push_back('\n');
      // Skips the line feed of a pair, whose "\n" has already been written: "\r\r\n" becomes two
      // line feeds, not three.
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      norm.push_back(raw[i]);
    }
  }
  // The round trip through code points puts U+FFFD in place of bad bytes, so the result is the
  // valid UTF-8 that length and prefix count on.
  return encode(decode(norm));
}

}  // namespace orvela::lorebook::text
