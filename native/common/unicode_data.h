// SPDX-License-Identifier: MIT
// The Unicode tables behind the Python-compatible text helpers, private to native/common. The build
// writes their contents (unicode_data.cpp in the build folder) from the interpreter the modules are built
// for, with gen_unicode_data.py, so the helpers follow exactly that interpreter's Unicode version.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvela::unicode_data {

// An inclusive run of code points, sorted and disjoint within each table.
struct CodeRange {
  char32_t first;
  char32_t last;
};

// One code point whose str.lower() differs from itself: `count` code points of `to` (U+0130 gives two).
struct LowerMapping {
  char32_t from;
  uint8_t count;
  char32_t to[3];
};

extern const char unicode_version[];  // the Unicode database version of the generating interpreter

extern const CodeRange space[];  // str.isspace()
extern const size_t space_count;
extern const CodeRange not_printable[];  // not str.isprintable()
extern const size_t not_printable_count;
extern const CodeRange case_ignorable[];  // skipped when str.lower() looks for a final sigma's neighbours
extern const size_t case_ignorable_count;
extern const CodeRange cased[];  // cased and not case-ignorable: decides the final sigma
extern const size_t cased_count;
extern const CodeRange decimal[];  // str.isdecimal(), in blocks of ten starting at the digit zero
extern const size_t decimal_count;
extern const LowerMapping lower[];  // sorted by `from`
extern const size_t lower_count;

}  // namespace orvela::unicode_data
