// SPDX-License-Identifier: MIT
#include "sheetlens/ocr_text.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace orvela::sheetlens {
namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether the character ending just before byte `i` (or starting at it) is a letter or a digit, as far as a
// word boundary goes: ASCII ones and Cyrillic ones; signs such as ⌀, Ø or × bound a word.
bool word_char_before(const unsigned char* p, size_t i) {
  if (i == 0) return false;
  size_t start = i - 1;
  while (start > 0 && (p[start] & 0xC0) == 0x80) --start;
  const unsigned char c = p[start];
  if (c < 0x80) return digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return c == 0xD0 || c == 0xD1;
}
bool word_char_at(const unsigned char* p, size_t i, size_t n) {
  if (i >= n) return false;
  const unsigned char c = p[i];
  if (c < 0x80) return digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return c == 0xD0 || c == 0xD1;
}

// The Latin letter that the Cyrillic one starting at `p` looks like, among the letters of fits; 0 for any
// other. Х is left alone: between digits it names chromium in a steel grade (40Х13).
char fit_letter(const unsigned char* p, size_t left) {
  static const std::pair<const char*, char> letters[] = {
      {"А", 'A'}, {"В", 'B'}, {"Е", 'E'}, {"К", 'K'}, {"М", 'M'}, {"Н", 'H'}, {"Р", 'P'},
      {"С", 'C'}, {"Т", 'T'}, {"а", 'a'}, {"е", 'e'}, {"к", 'k'}, {"р", 'p'}, {"с", 'c'}};
  if (left < 2) return 0;
  for (const auto& [utf8, latin] : letters)
    if (p[0] == static_cast<unsigned char>(utf8[0]) && p[1] == static_cast<unsigned char>(utf8[1])) return latin;
  return 0;
}

bool starts(const std::string& text, size_t i, const char* what) { return text.compare(i, std::char_traits<char>::length(what), what) == 0; }

}  // namespace

std::string drawing_marks(const std::string& text) {
  // The roughness words as read, longest first, and what they stand for.
  static const std::pair<const char*, const char*> roughness[] = {
      {"Rа", "Ra"}, {"Ва", "Ra"}, {"Вa", "Ra"}, {"Ра", "Ra"}, {"Pа", "Ra"}, {"Pa", "Ra"}, {"Rz", "Rz"}, {"Ra", "Ra"}};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    bool done = false;
    if (!word_char_before(p, i)) {
      for (const auto& [read, drawn] : roughness) {
        const size_t len = std::char_traits<char>::length(read);
        if (starts(text, i, read) && i + len + 1 < n && p[i + len] == ' ' && digit(p[i + len + 1])) {
          out += drawn;
          i += len;
          done = true;
          break;
        }
      }
      // The grade's I is read as a Cyrillic І or a 1, its T as a Cyrillic Т.
      for (const char* read : {"+IT", "+ІТ", "+IТ", "+1T", "+1Т", "±1T", "±ІТ", "+ІT"}) {
        if (done || !starts(text, i, read) || !(i + std::strlen(read) < n && digit(p[i + std::strlen(read)]))) continue;
        out += "±IT";
        i += std::strlen(read);
        done = true;
      }
    }
    if (!done) out += text[i++];
  }
  return out;
}

std::string latin_fits(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (!digit(p[i]) || word_char_before(p, i)) {
      out += text[i++];
      continue;
    }
    // A number starts a word here: its digits, a decimal part, then perhaps a letter and a grade.
    size_t j = i;
    while (j < n && digit(p[j])) ++j;
    if (j + 1 < n && (p[j] == '.' || p[j] == ',') && digit(p[j + 1]))
      for (++j; j < n && digit(p[j]);) ++j;
    const char latin = fit_letter(p + j, n - j);
    size_t k = j + 2;
    while (latin && k < n && digit(p[k])) ++k;
    const size_t grade = latin ? k - j - 2 : 0;
    if (grade >= 1 && grade <= 2 && !word_char_at(p, k, n)) {
      out.append(text, i, j - i);
      out += latin;
      out.append(text, j + 2, grade);
      i = k;
    } else {
      out.append(text, i, j - i);
      i = j;
    }
  }
  return out;
}

}  // namespace orvela::sheetlens
