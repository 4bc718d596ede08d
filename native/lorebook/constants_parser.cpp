// SPDX-License-Identifier: MIT
// Reads a constants module line by line with one pattern, without parsing the language: every line
// that assigns a name (indented ones too, a double-underscore name excepted) gives one constant row,
// its value the text before any "#" and its description the comment after it.
#include "lorebook/parsers.h"
#include "lorebook/patterns.h"
#include "lorebook/text.h"

namespace orvela::lorebook {

IndexRows parse_constants_file(const std::string& path, const std::string& file_label) {
  const std::u32string src = text::decode(text::read_text_file(path));
  IndexRows rows;
  text::for_each_line(src, [&](std::u32string_view ln) {
    auto m = patterns::match_constant(ln);
    if (!m || m->name.rfind(U"__", 0) == 0) return;
    std::string name = text::encode(m->name);
    std::string val = text::encode(py_strip(m->value));
    std::string comment = m->comment ? text::encode(py_strip(*m->comment)) : std::string();
    rows.push_back({"constants", "constant", name, file_label, name + " = " + val, comment, val});
  });
  return rows;
}

}  // namespace orvela::lorebook
