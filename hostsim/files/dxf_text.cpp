// SPDX-License-Identifier: MIT
#include "files/dxf_text.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace hostsim::files {
namespace {

// Appends one code point as one to four bytes: the first carries the length and the top bits, each
// further one six bits. U+2300 becomes E2 8C 80.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// Windows-1251 and -1252 from 0x80 on (0 where the page has no character).
constexpr uint16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
// Covers 0x80 to 0x9F only; from 0xA0 on the page's bytes equal their code points.
constexpr uint16_t kCp1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Needs a byte of 0x80 or more. The table serves bytes below 0xC0; from there the letters А to я
// run in Unicode order, so 0xCF gives 0x0410 + 0x0F = U+041F, П.
uint32_t cp1251(unsigned char c) { return c < 0xC0 ? (kCp1251[c - 0x80] ? kCp1251[c - 0x80] : kReplacement) : 0x0410 + (c - 0xC0); }
// Needs a byte of 0x80 or more: 0x80 gives U+20AC, 0x81 has no character and gives U+FFFD, 0xE9
// stays U+00E9.
uint32_t cp1252(unsigned char c) { return c < 0xA0 ? (kCp1252[c - 0x80] ? kCp1252[c - 0x80] : kReplacement) : c; }

// The length of the UTF-8 character starting at `p` (at most `n` bytes), 0 when none starts there.
size_t utf8_length(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  // The top bits of the first byte give the length; a continuation byte or one from 0xF8 up gives
  // 0.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // Must come before the loop, which would otherwise read past the `n` bytes.
  if (len == 0 || len > n) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  if (len == 2 && c < 0xC2) return 0;                          // overlong
  if (len == 3 && c == 0xE0 && p[1] < 0xA0) return 0;          // overlong
  if (len == 3 && c == 0xED && p[1] >= 0xA0) return 0;         // surrogate
  // Refuses overlong four-byte forms and code points above U+10FFFF.
  if (len == 4 && (c > 0xF4 || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))) return 0;
  return len;
}

// The header variable `name`'s first value in `raw`, upper-cased and trimmed; "" when absent.
std::string header_value(const std::string& raw, const char* name) {
  const size_t at = raw.find(name);
  if (at == std::string::npos) return "";
  // The variable's name line, then a group code line, then the value line.
  size_t p = raw.find('\n', at);
  if (p == std::string::npos) return "";
  p = raw.find('\n', p + 1);
  if (p == std::string::npos) return "";
  const size_t end = raw.find('\n', p + 1);
  std::string v = raw.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
  std::string out;
  // Drops blanks anywhere, the carriage return included, so callers can compare the value exactly.
  for (char c : v)
    if (!std::isspace(static_cast<unsigned char>(c))) out += char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// `what` must be given in lower case, as only the characters of `s` are lowered.
bool starts_ci(const std::string& s, size_t i, const char* what) {
  for (size_t k = 0; what[k]; ++k)
    if (i + k >= s.size() || std::tolower(static_cast<unsigned char>(s[i + k])) != what[k]) return false;
  return true;
}

}  // namespace

std::string dxf_code_page(const std::string& raw) {
  const std::string version = header_value(raw, "$ACADVER");
  // Four digits on both sides make the string comparison a numeric one: AC1018 goes on to the code
  // page variable, AC1021 and later are UTF-8 whatever that variable says.
  if (version.size() == 6 && version.rfind("AC", 0) == 0 && version.compare(2, 4, "1021") >= 0) return "UTF-8";
  return header_value(raw, "$DWGCODEPAGE");
}

// Expects the page name as dxf_code_page returns it. With any page other than the two named here,
// or none, the bytes are tried as UTF-8.
std::string dxf_to_utf8(const std::string& raw, const std::string& code_page) {
  const bool cyrillic = code_page == "ANSI_1251", western = code_page == "ANSI_1252";
  std::string out;
  out.reserve(raw.size() + raw.size() / 4);
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const size_t n = raw.size();
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      // ASCII bytes are the same in all these encodings, so group codes and line ends pass
      // unchanged.
      out += char(p[i++]);
    } else if (cyrillic) {
      // Comes before the UTF-8 test because Cyrillic letters in this page can look like UTF-8: D0
      // B0 is "Р°" here but would be read as "а".
      put_utf8(out, cp1251(p[i++]));
    } else if (const size_t len = utf8_length(p + i, n - i); len != 0) {
      out.append(raw, i, len);
      i += len;
    } else if (western) {
      put_utf8(out, cp1252(p[i++]));
    } else {
      // Only one byte is given up, so reading resumes at the next character that is whole.
      put_utf8(out, kReplacement);
      ++i;
    }
  }
  return out;
}

std::string dxf_plain_text(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    // A "%%" at the very end has no code letter and is copied as it stands.
    if (s.compare(i, 2, "%%") == 0 && i + 2 < s.size()) {
      const char c = char(std::tolower(static_cast<unsigned char>(s[i + 2])));
      if (c == 'c') { out += "\u2300"; i += 3; continue; }
      if (c == 'd') { out += "\u00b0"; i += 3; continue; }
      if (c == 'p') { out += "\u00b1"; i += 3; continue; }
      if (c == '%') { out += '%'; i += 3; continue; }
      // These switch underline, overline and strike-through, which plain text cannot show.
      if (c == 'u' || c == 'o' || c == 'k') { i += 3; continue; }
      // Exactly three decimal digits name a character: %%176 gives U+00B0, the degree sign.
      if (std::isdigit(static_cast<unsigned char>(s[i + 2])) && i + 4 < s.size() &&
          std::isdigit(static_cast<unsigned char>(s[i + 3])) && std::isdigit(static_cast<unsigned char>(s[i + 4]))) {
        put_utf8(out, uint32_t(std::atoi(s.substr(i + 2, 3).c_str())));
        i += 5;
        continue;
      }
    }
    if (starts_ci(s, i, "\\u+") && i + 7 <= s.size()) {
      const std::string hex = s.substr(i + 3, 4);
      char* end = nullptr;
      const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
      // All four characters must be hexadecimal; otherwise the backslash is copied and the rest
      // read as ordinary text.
      if (end == hex.c_str() + 4) {
        put_utf8(out, uint32_t(cp));
        i += 7;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

std::string dxf_plain_mtext(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    // Bare braces only group formatting; escaped ones are kept by the backslash branch below.
    if (ch == '{' || ch == '}') continue;
    if (ch == '\\' && i + 1 < s.size()) {
      const char n = s[i + 1];
      // The `++i` here and the loop's own step together pass both characters of the code.
      if (n == 'P' || n == 'p' || n == 'N' || n == 'X') { out += '\n'; ++i; continue; }
      if (n == '~') { out += ' '; ++i; continue; }
      if (n == '\\' || n == '{' || n == '}') { out += n; ++i; continue; }
      if (n == 'U' || n == 'u') { out += ch; continue; }  // \U+XXXX, read by dxf_plain_text
      if (n == 'S') {
        // A stack: upper and lower part apart by ^, / or #, read as a fraction.
        const size_t semi = s.find(';', i);
        if (semi == std::string::npos) break;
        std::string stack = s.substr(i + 2, semi - i - 2);
        // "\S1^2;" thus comes out as "1/2".
        for (auto& c : stack)
          if (c == '^' || c == '#') c = '/';
        out += stack;
        i = semi;
        continue;
      }
      // Switches of one letter with no argument, so no semicolon is looked for.
      if (std::string("LlOoKk").find(n) != std::string::npos) { ++i; continue; }
      if (std::string("ACFHQTWfcahqtw").find(n) != std::string::npos) {
        // The argument runs to the semicolon: "\H3.5;" vanishes whole. Without one, reading stops
        // and only the text gathered so far is returned.
        const size_t semi = s.find(';', i);
        if (semi == std::string::npos) break;
        i = semi;
        continue;
      }
    }
    // A backslash before a letter not handled above is kept as text.
    out += ch;
  }
  // The %% codes and \U+XXXX are still in the text and are resolved here, once the formatting is
  // gone.
  return dxf_plain_text(out);
}

}  // namespace hostsim::files
