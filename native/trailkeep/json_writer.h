// SPDX-License-Identifier: MIT
// JSON text written exactly as CPython's json.dumps(value, ensure_ascii=False) writes it: ", " and ": "
// between members, no indentation, the interpreter's float repr (Infinity, -Infinity and NaN for the
// others), and in strings only the quote, the backslash and control characters escaped, everything else
// written as itself. Dataset files written by earlier Python tools and by this module must not differ.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "trailkeep/json_value.h"

namespace orvela::trailkeep {

// A value that cannot be written. For EncodeErrorKind::Unicode, `text` is the whole text being written and
// [start, end) the run of lone surrogates in it, counted in code points, as the interpreter reports them.
// The common error map raises it as the Python exception of its kind.
class JsonEncodeError : public KindFailure {
 public:
  JsonEncodeError(EncodeErrorKind kind, const std::string& message) : KindFailure(python_kind_of(kind), message), kind(kind) {}
  EncodeErrorKind kind;

 private:
  static ErrorKind python_kind_of(EncodeErrorKind kind) {
    switch (kind) {
      case EncodeErrorKind::Type: return ErrorKind::Type;
      case EncodeErrorKind::Value: return ErrorKind::Value;
      case EncodeErrorKind::Recursion: return ErrorKind::Recursion;
      case EncodeErrorKind::Unicode: return ErrorKind::UnicodeEncode;
    }
    return ErrorKind::Value;
  }
};

// Appends the JSON text of `v`. Throws JsonEncodeError at the first Unencodable value or bad key in
// document order; `out` then holds a partial text.
void json_append(std::string& out, const JsonValue& v);

// Appends `s` as a JSON string (quotes included).
void json_append_string(std::string& out, std::string_view s);

// The JSON text of a float: repr() for finite values, else "Infinity", "-Infinity" or "NaN". A float used
// as an object key reads the same.
std::string json_float_text(double x);

// Throws JsonEncodeError (Unicode) when `text` holds a lone surrogate, which UTF-8 output cannot carry.
void json_check_utf8(const std::string& text);

}  // namespace orvela::trailkeep
