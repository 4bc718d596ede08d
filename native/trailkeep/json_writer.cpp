// SPDX-License-Identifier: MIT
// The interpreter's encoder walks the value depth first and stops at the first member it cannot write, so
// the error a caller sees is the first in document order; this writer walks the same way. Strings are
// copied in runs between the few bytes that need an escape, since record texts are mostly plain.
#include "trailkeep/json_writer.h"

#include "common/pyfmt.h"
#include "trailkeep/stack_room.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orvela::trailkeep {

namespace {

// 0: copied as is; otherwise the character after the backslash, or 'u' for the \u00XX form.
constexpr char escape_of(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\b': return 'b';
    case '\f': return 'f';
    default: return c < 0x20 ? 'u' : 0;
  }
}

struct EscapeTable {
  char e[256];
  constexpr EscapeTable() : e{} {
    for (int c = 0; c < 256; ++c) e[c] = escape_of(static_cast<unsigned char>(c));
  }
};
constexpr EscapeTable kEscapes;

[[noreturn]] void fail(const Unencodable& u) { throw JsonEncodeError(u.error, u.message); }

void check_stack() {
  if (stack_is_low())
    throw JsonEncodeError(EncodeErrorKind::Recursion, "maximum recursion depth exceeded while encoding a JSON object");
}

}  // namespace

void json_append_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char e = kEscapes.e[static_cast<unsigned char>(s[i])];
    if (!e) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    out += '\\';
    out += e;
    if (e == 'u') {
      const auto c = static_cast<unsigned char>(s[i]);
      out += "00";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string json_float_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  return py_float_repr(x);
}

void json_append(std::string& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null: out += "null"; return;
    case JsonKind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case JsonKind::Int: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
      out.append(buf, r.ptr);
      return;
    }
    case JsonKind::BigInt: out += v.as_big_int().digits; return;
    case JsonKind::Float: out += json_float_text(v.as_float()); return;
    case JsonKind::Text: json_append_string(out, v.as_text()); return;
    case JsonKind::Array: {
      check_stack();
      const auto& a = v.as_array();
      out += '[';
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += ", ";
        json_append(out, a[i]);
      }
      out += ']';
      return;
    }
    case JsonKind::Object: {
      check_stack();
      const auto& o = v.as_object();
      out += '{';
      for (size_t i = 0; i < o.size(); ++i) {
        if (o[i].bad_key) fail(*o[i].bad_key);
        if (i) out += ", ";
        json_append_string(out, o[i].key);
        out += ": ";
        json_append(out, o[i].value);
      }
      out += '}';
      return;
    }
    case JsonKind::Unencodable: fail(v.as_unencodable());
  }
}

void json_check_utf8(const std::string& text) {
  // A lone surrogate U+D800..U+DFFF is the only ill-formed sequence a text can carry here: 0xED 0xA0..0xBF.
  const char* base = text.data();
  const char* end = base + text.size();
  const char* p = base;
  while ((p = static_cast<const char*>(std::memchr(p, 0xED, static_cast<size_t>(end - p))))) {
    if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0) break;
    ++p;
  }
  if (!p) return;

  auto code_points = [](const char* from, const char* to) {
    size_t n = 0;
    for (; from < to; ++from)
      if ((static_cast<unsigned char>(*from) & 0xC0) != 0x80) ++n;
    return n;
  };
  const char* run_end = p;
  while (run_end + 2 < end && static_cast<unsigned char>(run_end[0]) == 0xED &&
         static_cast<unsigned char>(run_end[1]) >= 0xA0)
    run_end += 3;
  JsonEncodeError err(EncodeErrorKind::Unicode, "surrogates not allowed");
  err.text = text;
  err.start = code_points(base, p);
  err.end = err.start + static_cast<size_t>(run_end - p) / 3;
  throw err;
}

}  // namespace orvela::trailkeep
