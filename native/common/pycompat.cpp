// SPDX-License-Identifier: MIT
// Python's number and text rules. The shapes of the algorithms follow CPython's own (floatobject.c
// double_round, unicodeobject.c do_lower / handle_capital_sigma / unicode_repr, pystrtod.c and
// longobject.c for the number parsers), so that edge cases come out the same; the Unicode facts come
// from tables generated from the interpreter (unicode_data.h).
#include "common/pycompat.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "common/unicode_data.h"

namespace orvela {

namespace {

namespace ud = unicode_data;

// ---- UTF-8 -------------------------------------------------------------------------------------------

// An undecodable byte b is carried as the code point U+DC00 + b (the surrogateescape convention), which a
// valid UTF-8 sequence can never produce, and written back as the byte itself.
constexpr char32_t kEscapedByteFirst = 0xDC80;
constexpr char32_t kEscapedByteLast = 0xDCFF;

// Decodes one code point at s[i], advancing i; strict UTF-8 (no overlongs, surrogates or values above
// U+10FFFF).
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  }
  bool ok = len > 0 && i + len <= s.size();
  for (int k = 1; ok && k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    ok = (b & 0xC0) == 0x80;
    cp = (cp << 6) | (b & 0x3F);
  }
  ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  if (!ok) {
    ++i;
    return 0xDC00 + b0;
  }
  i += len;
  return cp;
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp >= kEscapedByteFirst && cp <= kEscapedByteLast) {
    out += static_cast<char>(cp - 0xDC00);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ---- table lookups -----------------------------------------------------------------------------------

const ud::CodeRange* find_range(const ud::CodeRange* table, size_t count, char32_t c) {
  const auto* end = table + count;
  const auto* it = std::upper_bound(table, end, c, [](char32_t v, const ud::CodeRange& r) { return v < r.first; });
  if (it == table) return nullptr;
  --it;
  return c <= it->last ? it : nullptr;
}

bool in_table(const ud::CodeRange* table, size_t count, char32_t c) { return find_range(table, count, c) != nullptr; }

bool is_printable(char32_t c) { return !in_table(ud::not_printable, ud::not_printable_count, c); }
bool is_case_ignorable(char32_t c) { return in_table(ud::case_ignorable, ud::case_ignorable_count, c); }
bool is_cased(char32_t c) { return in_table(ud::cased, ud::cased_count, c); }

// The digit value of a decimal digit of any script, or -1.
int decimal_value(char32_t c) {
  const auto* r = find_range(ud::decimal, ud::decimal_count, c);
  return r ? static_cast<int>((c - r->first) % 10) : -1;
}

const ud::LowerMapping* find_lower(char32_t c) {
  const auto* end = ud::lower + ud::lower_count;
  const auto* it = std::lower_bound(ud::lower, end, c, [](const ud::LowerMapping& m, char32_t v) { return m.from < v; });
  return it != end && it->from == c ? it : nullptr;
}

// U+03A3 at position i is final when a cased character precedes it and none follows it, case-ignorable
// characters between being skipped on both sides.
char32_t lower_capital_sigma(const std::u32string& s, size_t i) {
  size_t j = i;
  char32_t c = 0;
  bool found = false;
  while (j > 0) {
    c = s[--j];
    if (!is_case_ignorable(c)) {
      found = true;
      break;
    }
  }
  bool final_sigma = found && is_cased(c);
  if (final_sigma && i + 1 < s.size()) {
    size_t k = i + 1;
    for (; k < s.size(); ++k) {
      c = s[k];
      if (!is_case_ignorable(c)) break;
    }
    final_sigma = k == s.size() || !is_cased(c);
  }
  return final_sigma ? 0x3C2 : 0x3C3;
}

// ---- number text -------------------------------------------------------------------------------------

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The interpreter first maps its text to ASCII: white space of any script becomes a blank and decimal
// digits of any script become ASCII digits; any other non-ASCII character makes the text invalid.
std::optional<std::string> to_ascii_number_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    if (c == 0) return std::nullopt;  // an embedded NUL never converts
    if (c < 127) {
      out += static_cast<char>(c);
    } else if (py_is_space(c)) {
      out += ' ';
    } else if (int d = decimal_value(c); d >= 0) {
      out += static_cast<char>('0' + d);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

bool starts_with_nocase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

// A decimal literal "[sign] digits [. digits] [e [sign] digits]" (at least one mantissa digit) converted
// with correct rounding; out-of-range magnitudes become infinity or zero.
std::optional<double> parse_decimal(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t body = i;
  size_t mantissa_digits = 0;
  long long first_nonzero_pos = 0;  // decimal exponent of the first non-zero digit, plus one
  bool seen_nonzero = false;
  while (i < s.size() && is_digit(s[i])) {
    if (!seen_nonzero && s[i] != '0') seen_nonzero = true, first_nonzero_pos = 0;
    if (seen_nonzero) ++first_nonzero_pos;
    ++mantissa_digits, ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    long long frac_pos = 0;
    while (i < s.size() && is_digit(s[i])) {
      --frac_pos;
      if (!seen_nonzero && s[i] != '0') seen_nonzero = true, first_nonzero_pos = frac_pos + 1;
      ++mantissa_digits, ++i;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp_negative = s[j++] == '-';
    if (j >= s.size() || !is_digit(s[j])) return std::nullopt;
    while (j < s.size() && is_digit(s[j])) {
      if (exponent < 1000000000) exponent = exponent * 10 + (s[j] - '0');
      ++j;
    }
    if (exp_negative) exponent = -exponent;
    i = j;
  }
  if (i != s.size()) return std::nullopt;

  // from_chars wants no plus sign, and no sign at all before the magnitude we pass.
  std::string_view magnitude = s.substr(body);
  double value = 0.0;
  auto res = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    value = first_nonzero_pos + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc() || res.ptr != magnitude.data() + magnitude.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

// ---- numbers -----------------------------------------------------------------------------------------

double py_round(double x, int ndigits) {
  // The limits beyond which every double is already rounded (or rounds to zero), as CPython states them.
  constexpr int kNdigitsMax = static_cast<int>((DBL_MANT_DIG - DBL_MIN_EXP) * 0.30103);
  constexpr int kNdigitsMin = -static_cast<int>((DBL_MAX_EXP + 1) * 0.30103);
  if (!std::isfinite(x) || ndigits > kNdigitsMax) return x;
  if (ndigits < kNdigitsMin) return 0.0 * x;

  char buf[1600];
  if (ndigits >= 0) {
    // to_chars with a precision writes the exactly rounded digits of the binary value, ties to even.
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, ndigits);
    double out = 0.0;
    std::from_chars(buf, res.ptr, out);
    return out;
  }

  // Rounding to tens or coarser: take the exact decimal expansion and round it by hand.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, 1100);
  std::string_view exact(buf, static_cast<size_t>(res.ptr - buf));
  const size_t point = exact.find('.');
  std::string ip(exact.substr(0, point));
  const std::string_view frac = exact.substr(point + 1);
  const size_t drop = static_cast<size_t>(-ndigits);
  if (ip.size() < drop + 1) ip.insert(0, drop + 1 - ip.size(), '0');
  std::string kept = ip.substr(0, ip.size() - drop);
  const std::string rest = ip.substr(ip.size() - drop);
  bool up = false;
  if (rest[0] > '5') {
    up = true;
  } else if (rest[0] == '5') {
    const bool beyond = rest.find_first_not_of('0', 1) != std::string::npos ||
                        frac.find_first_not_of('0') != std::string_view::npos;
    up = beyond || ((kept.back() - '0') % 2 == 1);
  }
  if (up) {
    size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
    if (k == 0) kept.insert(0, 1, '1');
    else ++kept[k - 1];
  }
  const std::string text = kept + "e" + std::to_string(drop);
  double out = 0.0;
  auto back = std::from_chars(text.data(), text.data() + text.size(), out);
  if (back.ec == std::errc::result_out_of_range) throw std::overflow_error("rounded value too large to represent");
  return std::signbit(x) ? -out : out;
}

std::string py_format_g6(double x) {
  if (std::isnan(x)) return "nan";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

std::optional<double> py_float_from_text(std::string_view text) {
  auto ascii = to_ascii_number_text(text);
  if (!ascii) return std::nullopt;
  std::string s = std::move(*ascii);
  // Underscores may stand only between two digits, anywhere in the text.
  if (s.find('_') != std::string::npos) {
    std::string joined;
    char prev = '\0';
    for (char c : s) {
      if (c == '_') {
        if (!is_digit(prev)) return std::nullopt;
      } else {
        if (prev == '_' && !is_digit(c)) return std::nullopt;
        joined += c;
      }
      prev = c;
    }
    if (prev == '_') return std::nullopt;
    s = std::move(joined);
  }
  size_t b = 0, e = s.size();
  while (b < e && is_ascii_space(s[b])) ++b;
  while (e > b && is_ascii_space(s[e - 1])) --e;
  std::string_view t(s.data() + b, e - b);
  if (t.empty()) return std::nullopt;

  size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') negative = t[i++] == '-';
  if (starts_with_nocase(t, i, "inf")) {
    size_t end = i + 3;
    if (starts_with_nocase(t, end, "inity")) end += 5;
    if (end != t.size()) return std::nullopt;
    const double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (starts_with_nocase(t, i, "nan")) {
    if (i + 3 != t.size()) return std::nullopt;
    const double nan = std::fabs(std::numeric_limits<double>::quiet_NaN());
    return negative ? -nan : nan;
  }
  return parse_decimal(t);
}

IntFromText py_int_from_text(std::string_view text) {
  IntFromText invalid{std::nullopt, IntTextErrorKind::Invalid};
  auto ascii = to_ascii_number_text(text);
  if (!ascii) return invalid;
  const std::string& s = *ascii;
  size_t i = 0;
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string digits;
  char prev = '\0';
  for (; i < s.size() && (is_digit(s[i]) || s[i] == '_'); ++i) {
    if (s[i] == '_') {
      if (!is_digit(prev)) return invalid;  // leading or doubled underscore
    } else {
      digits += s[i];
    }
    prev = s[i];
  }
  if (prev == '_' || digits.empty()) return invalid;
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  if (i != s.size()) return invalid;

  // Accumulate as a negative number so that INT64_MIN is reachable.
  int64_t acc = 0;
  for (char c : digits) {
    const int d = c - '0';
    if (acc < (std::numeric_limits<int64_t>::min() + d) / 10) return {std::nullopt, IntTextErrorKind::OutOfRange};
    acc = acc * 10 - d;
  }
  if (!negative) {
    if (acc == std::numeric_limits<int64_t>::min()) return {std::nullopt, IntTextErrorKind::OutOfRange};
    acc = -acc;
  }
  return {acc, IntTextErrorKind::Invalid};
}

// ---- text --------------------------------------------------------------------------------------------

bool py_is_space(char32_t c) { return in_table(ud::space, ud::space_count, c); }

std::string py_str_repr(std::string_view text) {
  const std::u32string s = decode(text);
  const bool has_single = s.find(U'\'') != std::u32string::npos;
  const bool has_double = s.find(U'"') != std::u32string::npos;
  const char32_t quote = has_single && !has_double ? U'"' : U'\'';
  static const char hex[] = "0123456789abcdef";
  auto escape = [&](std::string& out, char lead, char32_t c, int width) {
    out += '\\';
    out += lead;
    for (int k = width - 1; k >= 0; --k) out += hex[(c >> (4 * k)) & 0xF];
  };
  std::string out;
  out += static_cast<char>(quote);
  for (char32_t c : s) {
    if (c == quote || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c < U' ' || c == 0x7F) {
      escape(out, 'x', c, 2);
    } else if (c < 0x7F || is_printable(c)) {
      append_utf8(out, c);
    } else if (c <= 0xFF) {
      escape(out, 'x', c, 2);
    } else if (c <= 0xFFFF) {
      escape(out, 'u', c, 4);
    } else {
      escape(out, 'U', c, 8);
    }
  }
  out += static_cast<char>(quote);
  return out;
}

std::string py_list_repr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) out += ", ";
    out += py_str_repr(items[k]);
  }
  return out + "]";
}

std::u32string py_lower(std::u32string_view text) {
  const std::u32string s(text);
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c == 0x3A3) {
      out.push_back(lower_capital_sigma(s, i));
    } else if (const auto* m = find_lower(c)) {
      out.append(m->to, m->count);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string py_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : py_lower(decode(text))) append_utf8(out, c);
  return out;
}

char32_t py_lower_char(char32_t c) {
  const auto* m = find_lower(c);
  return m ? m->to[0] : c;
}

std::u32string py_strip(std::u32string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && py_is_space(text[a])) ++a;
  while (b > a && py_is_space(text[b - 1])) --b;
  return std::u32string(text.substr(a, b - a));
}

std::u32string py_rstrip(std::u32string_view text) {
  size_t b = text.size();
  while (b > 0 && py_is_space(text[b - 1])) --b;
  return std::u32string(text.substr(0, b));
}

std::string py_strip(std::string_view text) {
  size_t begin = text.size();  // byte offset of the first character kept
  size_t end = 0;              // byte offset just past the last character kept
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    if (!py_is_space(next_code_point(text, i))) {
      begin = std::min(begin, at);
      end = i;
    }
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string py_ntpath_normcase(std::string_view path) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '/', '\\');
  return py_lower(slashed);
}

const char* py_unicode_version() { return ud::unicode_version; }

std::string shorten_for_message(std::string_view text, size_t limit) {
  // Bytes bound code points from above, so a short text needs no decoding at all.
  if (text.size() <= limit) return std::string(text);
  size_t i = 0;
  for (size_t count = 0; count < limit && i < text.size(); ++count) next_code_point(text, i);
  if (i >= text.size()) return std::string(text);
  return std::string(text.substr(0, i)) + "…";
}

std::string shorten_value_in(std::string_view text, std::string_view value, size_t limit) {
  const std::string shortened = shorten_for_message(value, limit);
  if (value.empty() || shortened.size() == value.size()) return std::string(text);
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(value, from)) != std::string_view::npos; from = at + value.size()) {
    out.append(text.substr(from, at - from)).append(shortened);
  }
  return out.append(text.substr(from));
}

}  // namespace orvela
