// SPDX-License-Identifier: MIT
// The text patterns of the help index, each written out as a small matcher over code points.
//
// Each function matches exactly what the regular expression named in its comment matches under
// CPython's engine (Unicode \s, case-insensitive matching that also folds the dotless and dotted i,
// the long s and the old Cyrillic letter forms, lazy and greedy quantifiers with their backtracking,
// anchors at the start of the text). Written by hand because the standard library's engine has no
// look-behind and no Unicode classes or Cyrillic case folding, and recurses once per character, which
// overflows the stack on a large help page; each pattern here is small enough that its backtracking
// can be reasoned out once, as the comments do, and the tests compare every matcher with CPython's re
// running the same pattern text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvela::lorebook::patterns {

// re.split of (?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])|[_.\-/]+ : the pieces, empty ones kept.
std::vector<std::u32string> camel_split(std::u32string_view text);

// re.match of ^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*([^\n#]+?)(?:\s*#\s*(.*))?$ on one line (its line feed
// at most at the end). `comment` is group 3 without its leading white space; absent without "#".
struct ConstantLine {
  std::u32string name, value;
  std::optional<std::u32string> comment;
};
std::optional<ConstantLine> match_constant(std::u32string_view line);

// re.match of ^class\s+([A-Za-z_][A-Za-z0-9_]*)\s*(?:\(([^)]*)\))?\s*:
struct ClassHeader {
  std::u32string name;
  std::optional<std::u32string> bases;
};
std::optional<ClassHeader> match_ksapi_class(std::u32string_view line);

// re.match of ^\s+def\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(([^)]*)\)\s*:
struct MethodHeader {
  std::u32string name, params;
};
std::optional<MethodHeader> match_ksapi_def(std::u32string_view line);

// re.search of res\s*=\s*(I[A-Za-z0-9_]+)\s*\( : group 1.
std::optional<std::u32string> search_ksapi_result(std::u32string_view line);

// re.search of <title[^>]*>(.*?)</title> (ignoring case, dot matching all): group 1.
std::optional<std::u32string> search_html_title(std::u32string_view page);
// re.sub of <(script|style|noscript)[^>]*>.*?</\1> (ignoring case, dot matching all) with one space.
std::u32string drop_script_style(std::u32string_view s);
// re.sub of </?(?:p|div|br|li|tr|h[1-6]|dt|dd|hr|table|ul|ol)[^>]*> (ignoring case) with a line feed.
std::u32string break_block_tags(std::u32string_view s);
// re.sub of <[^>]+> with one space.
std::u32string drop_tags(std::u32string_view s);
// re.search of Navigation:\s*(.*?)(?:Scroll|Предыдущий|\n) (ignoring case): group 1.
std::optional<std::u32string> search_navigation(std::u32string_view s);
// re.sub (first match) of ^.*?(?:Следующий\s*-->|Предыдущий\s*-->|Вверх\s*-->|Scroll)\s* (dot matching
// all) with nothing.
std::u32string cut_boilerplate_start(std::u32string_view s);
// re.search of Следующий\s*--> : the end of the match.
std::optional<std::size_t> search_next_link_end(std::u32string_view s);
// re.search of ©\s*ООО\s*[«"]АСКОН : the start of the match.
std::optional<std::size_t> search_maker_notice(std::u32string_view s);
// re.findall of [A-Za-zА-Яа-яЁё0-9_]+
std::vector<std::u32string> words(std::u32string_view s);
// re.sub of \s+ with one space.
std::u32string collapse_space(std::u32string_view s);
// re.sub of [ \t]+ with one space.
std::u32string collapse_blanks(std::u32string_view s);

// re.search of v(\d+) (ignoring case) in a folder name: the digits without leading zeros ("0" for all
// zeros), or nullopt without a match.
std::optional<std::string> search_version_digits(std::u32string_view name);

}  // namespace orvela::lorebook::patterns
