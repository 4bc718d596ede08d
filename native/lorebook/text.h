// SPDX-License-Identifier: MIT
// Text as the help index reads it: the host's files are UTF-8 whose bad byte sequences become U+FFFD
// (one per maximal ill-formed subsequence, as CPython's "replace" handler does), lengths and cuts count
// code points, and "white space", stripping, line splitting and lower-casing follow CPython's str, so
// that an article, a summary or a search term is cut at the same place on every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/pycompat.h"

namespace orvela::lorebook::text {

// Decodes UTF-8, replacing each maximal ill-formed subsequence with U+FFFD.
std::u32string decode(std::string_view bytes);
// Encodes code points as UTF-8 (lone surrogates become U+FFFD).
std::string encode(std::u32string_view s);

// White space, stripping and lower case over code points are Python's own (common/pycompat.h:
// py_is_space, py_strip, py_rstrip, py_lower, py_lower_char). The UTF-8 text `utf8` decoded as the
// index decodes it, stripped as str.strip() does, and encoded again.
std::string strip(std::string_view utf8);

// Python's str.splitlines(): line feed, carriage return (with or without line feed), vertical tab,
// form feed, U+001C..U+001E, U+0085, U+2028 and U+2029 end a line; the ends are not kept.
std::vector<std::u32string> splitlines(std::u32string_view s);

// Number of code points of valid UTF-8 text, and its first `n` code points.
std::size_t length(std::string_view utf8);
std::string prefix(std::string_view utf8, std::size_t n);

// The bytes of a file; throws FileError with the errno of the failed call.
std::string read_file(const std::string& path);
// A text file as the host's SDK files are read: UTF-8 with replacement, "\r\n" and "\r" read as "\n".
std::string read_text_file(const std::string& path);

// Calls `fn` with each line of `src` as file reading gives it: up to and including its line feed.
template <class Fn>
void for_each_line(std::u32string_view src, Fn fn) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < src.size(); ++i)
    if (src[i] == '\n') {
      fn(src.substr(start, i + 1 - start));
      start = i + 1;
    }
  if (start < src.size()) fn(src.substr(start));
}

}  // namespace orvela::lorebook::text
