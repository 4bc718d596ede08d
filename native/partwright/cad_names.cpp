// SPDX-License-Identifier: MIT
// Normal forms of model-tree names: "^(?:sketch|эскиз)[\s_:№#]*(\d+)$" gives "sketch:<digits>", any
// other name has its runs of "[\s:]+" replaced by "_".
#include "partwright/cad_names.h"

#include "common/pycompat.h"

namespace orvela::partwright {

namespace {

// One code point of UTF-8 text at `i`, advancing `i`; a byte outside a valid sequence stands alone.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) n = 1;
  char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      n = 1;
      cp = b0;
      break;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += n;
  return cp;
}

// A decimal digit of any script: int() of that one character gives a value exactly then.
bool is_decimal_digit(std::string_view one_char) {
  if (one_char.size() == 1 && (one_char[0] < '0' || one_char[0] > '9') &&
      static_cast<unsigned char>(one_char[0]) < 0x80) {
    return false;
  }
  return py_int_from_text(one_char).value.has_value();
}

bool is_sketch_separator(char32_t c) { return py_is_space(c) || c == U'_' || c == U':' || c == U'№' || c == U'#'; }

// The digits of a text that is, as a whole, a sketch word, separators and a number; nullopt otherwise.
std::optional<std::string_view> sketch_digits(std::string_view t) {
  size_t i;
  if (t.starts_with("sketch")) {
    i = 6;
  } else if (t.starts_with("эскиз")) {
    i = std::string_view("эскиз").size();
  } else {
    return std::nullopt;
  }
  while (i < t.size()) {
    size_t j = i;
    if (!is_sketch_separator(next_code_point(t, j))) break;
    i = j;
  }
  const size_t digits_start = i;
  while (i < t.size()) {
    size_t j = i;
    next_code_point(t, j);
    if (!is_decimal_digit(t.substr(i, j - i))) return std::nullopt;
    i = j;
  }
  if (digits_start == t.size()) return std::nullopt;
  return t.substr(digits_start);
}

}  // namespace

std::string normalize_cad_name(std::string_view raw) {
  const std::string t = py_lower(py_strip(raw));
  if (auto digits = sketch_digits(t)) return "sketch:" + std::string(*digits);
  std::string out;
  bool in_run = false;
  for (size_t i = 0; i < t.size();) {
    const size_t start = i;
    const char32_t c = next_code_point(t, i);
    if (py_is_space(c) || c == U':') {
      if (!in_run) out += '_';
      in_run = true;
    } else {
      out.append(t, start, i - start);
      in_run = false;
    }
  }
  return out;
}

std::optional<int64_t> sketch_number(std::string_view normal_form) {
  constexpr std::string_view prefix = "sketch:";
  if (!normal_form.starts_with(prefix)) return std::nullopt;
  std::string_view digits = normal_form.substr(prefix.size());
  if (digits.empty()) return std::nullopt;
  for (size_t i = 0; i < digits.size();) {
    size_t j = i;
    next_code_point(digits, j);
    if (!is_decimal_digit(digits.substr(i, j - i))) return std::nullopt;
    i = j;
  }
  return py_int_from_text(digits).value;
}

}  // namespace orvela::partwright
