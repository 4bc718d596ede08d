// SPDX-License-Identifier: MIT
// Python's own rules for numbers and text, for C++ that must answer exactly as the same code would in
// CPython: the tools' results, names and messages are compared with what Python prints. Each rule lives
// here once and is tested against the interpreter itself. Text is UTF-8; a byte that is not part of a
// valid UTF-8 sequence is carried through unchanged (and shown as Python shows a surrogate-escaped byte).
// The float repr() itself is py_float_repr in common/pyfmt.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvela {

// round(x, ndigits) of a float: the decimal rounding of the double's exact binary value, exact ties to
// even (round(0.0005, 3) == 0.001 because 0.0005 is stored just above the tie, round(250.125, 2) ==
// 250.12), negative ndigits rounding to tens, hundreds and so on; infinities and nan are returned
// unchanged, a zero result keeps the sign of x. Throws std::overflow_error("rounded value too large to
// represent") where Python raises OverflowError (only possible for ndigits < 0).
double py_round(double x, int ndigits);

// "%g" % x (and format(x, "g")): six significant digits, exponent form "1e-05" / "1.23457e+06" when the
// decimal exponent is below -4 or at least 6, trailing zeros and a trailing point dropped; "inf", "-inf",
// "nan". 10.0 gives "10", -0.0 gives "-0".
std::string py_format_g6(double x);

// repr() of a str: single quotes unless the text holds a single quote and no double quote; backslash,
// the chosen quote, \t \n \r and every character str.isprintable() rejects escaped as \xHH, \uHHHH or
// \UHHHHHHHH. An undecodable byte shows as '\udcHH', as under the surrogateescape error handler.
std::string py_str_repr(std::string_view text);

// repr() of a list of str: "['a', 'b']", "[]" when empty. Messages list the available names this way.
std::string py_list_repr(const std::vector<std::string>& items);

// str.lower(): the full lower-case mapping (U+0130 becomes "i" + U+0307) with the final-sigma rule
// (U+03A3 becomes U+03C2 at the end of a word, U+03C3 elsewhere).
std::string py_lower(std::string_view text);

// str.strip() without arguments: removes leading and trailing characters for which str.isspace() holds
// (U+00A0, U+3000 and the others; not U+200B or U+FEFF).
std::string py_strip(std::string_view text);

// str.isspace() of one code point.
bool py_is_space(char32_t c);

// The same rules over text already decoded to code points (as the help index keeps its words):
// str.lower() with the final-sigma rule, str.strip() and str.rstrip().
std::u32string py_lower(std::u32string_view text);
std::u32string py_strip(std::u32string_view text);
std::u32string py_rstrip(std::u32string_view text);

// The lower case of one code point on its own, as one code point: str.lower() of the character alone
// (U+03A3 gives U+03C3), and "i" for U+0130, whose full lower case adds a combining dot. Pattern
// matching compares letters this way when it ignores case.
char32_t py_lower_char(char32_t c);

// float(text) of a str: surrounding white space, an optional sign, decimal digits of any script with
// single underscores between digits, an optional point and exponent, or "inf", "infinity", "nan" in any
// letter case; out-of-range values become infinities or zeros as in Python. nullopt where float()
// raises ValueError.
std::optional<double> py_float_from_text(std::string_view text);

// Why py_int_from_text gave no value.
enum class IntTextErrorKind {
  Invalid,     // int() raises ValueError: "invalid literal for int() with base 10: ..."
  OutOfRange,  // int() would give an integer outside int64 (Python's int has no limit; this helper has)
};

struct IntFromText {
  std::optional<int64_t> value;
  IntTextErrorKind error = IntTextErrorKind::Invalid;  // meaningful only without a value
};

// int(text) of a str in base 10: surrounding white space, an optional sign directly before the digits,
// decimal digits of any script with single underscores between digits, leading zeros allowed.
IntFromText py_int_from_text(std::string_view text);

// ntpath.normcase(): forward slashes become backslashes and the text is lower-cased with str.lower().
// This is the Windows path-case rule under which document paths are compared.
std::string py_ntpath_normcase(std::string_view path);

// How many characters of a caller's value (a name, a word, a file path, a query) a message quotes in
// full; a longer one is cut there.
inline constexpr size_t kMessageQuoteChars = 200;
// The longest failure message a tool gives, whatever it was passed (see bound_message_text).
inline constexpr size_t kMessageMaxChars = 2000;

// A caller's text as a message quotes it, bounded whatever was passed: the text itself when it has at
// most `limit` characters (code points, as len() counts them), otherwise its first `limit` characters and
// "…". A character is never cut in half; an undecodable byte counts as one character and is carried
// through. Every tool that puts a caller's value into a message shortens it here, so no argument can
// swell a message.
std::string shorten_for_message(std::string_view text, size_t limit = kMessageQuoteChars);

// A whole message bounded: the text itself up to kMessageMaxChars characters, else its first
// kMessageMaxChars - 1 characters and "…", so it never has more than kMessageMaxChars.
inline std::string bound_message_text(std::string_view text) {
  return shorten_for_message(text, kMessageMaxChars - 1);
}

// `text` (the host's own account of a failure, say) with every occurrence of the caller's `value` in it
// replaced by shorten_for_message(value, limit): the host quotes the path it was given in full.
std::string shorten_value_in(std::string_view text, std::string_view value, size_t limit = kMessageQuoteChars);

// The Unicode database version the text tables were generated from ("15.1.0" for CPython 3.13).
const char* py_unicode_version();

}  // namespace orvela
