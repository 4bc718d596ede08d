// SPDX-License-Identifier: MIT
#include "winlayer/text_utf16.h"

#include <algorithm>

namespace orvela::winlayer {

namespace {

// Takes a code point already checked by utf16_from_utf8: no surrogate, nothing above 0x10FFFF.
// This function checks neither.
void append_code_point(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // Ten high bits go to the first unit and ten low bits to the second: U+1F600 leaves 0xF600,
    // which gives 0xD83D 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string utf16_from_utf8(std::string_view s) {
  std::u16string out;
  // One reservation is enough, since no sequence yields more units than it has bytes (four bytes
  // give two units).
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // A stray continuation byte has extra -1; the second test catches a sequence cut off by the
    // end of the text, before the loop below reads past it.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms fail the minimum for their length: C0 80 decodes to 0, below 0x80.
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      // Only the lead byte is skipped, so the bytes after it are decoded afresh: E2 41 42 gives
      // U+FFFD, then A and B.
      ++i;
      continue;
    }
    append_code_point(out, cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::u16string utf16_from_latin1(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  // Without the unsigned step, a signed char 0xE9 would widen to 0xFFE9 instead of U+00E9.
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string utf8_from_utf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate counts only with a low one right after it; either half alone becomes U+FFFD
    // below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

int copy_to_buffer(std::u16string_view text, char16_t* buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  // One unit is kept for the NUL, so max_count 1 writes just the NUL and returns 0.
  size_t n = std::min(text.size(), static_cast<size_t>(max_count - 1));
  text.copy(buffer, n);
  buffer[n] = u'\0';
  return static_cast<int>(n);
}

}  // namespace orvela::winlayer
