// SPDX-License-Identifier: MIT
// std::to_chars gives the same shortest round-trip digits as CPython's dtoa in mode 0 (closest to the exact
// value, ties to even), but lays them out by its own rules; the digits are taken from its scientific form
// and laid out again by the rules of float_repr_style "short".
#include "common/pyfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orvela {

std::string py_float_repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";

  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  // buf holds "[-]d[.ddd]e(+|-)XX".
  const char* p = buf;
  const char* end = res.ptr;
  std::string out;
  out.reserve(32);
  if (*p == '-') {
    out += '-';
    ++p;
  }
  // At most 17 significant digits; kept on the stack, since a record writes several floats a call.
  char digit_buf[32];
  size_t count = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') digit_buf[count++] = *p;
    ++p;
  }
  const std::string_view digits(digit_buf, count);
  int exp10 = 0;  // value = d.ddd * 10^exp10
  const char* e = p + 1;
  if (e < end && *e == '+') ++e;  // from_chars takes no plus sign
  std::from_chars(e, end, exp10);
  // CPython counts the point position as value = 0.ddd * 10^decpt.
  const int decpt = exp10 + 1;
  const int n = static_cast<int>(digits.size());

  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-decpt), '0');
      out += digits;
    } else if (decpt >= n) {
      out += digits;
      out.append(static_cast<size_t>(decpt - n), '0');
      out += ".0";
    } else {
      out.append(digits.substr(0, static_cast<size_t>(decpt)));
      out += '.';
      out.append(digits.substr(static_cast<size_t>(decpt)));
    }
    return out;
  }

  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits.substr(1));
  }
  out += 'e';
  out += exp10 < 0 ? '-' : '+';
  const int mag = std::abs(exp10);
  if (mag < 10) out += '0';
  out += std::to_string(mag);
  return out;
}

}  // namespace orvela
