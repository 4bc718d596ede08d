// SPDX-License-Identifier: MIT
#include "lorebook/search_terms.h"

#include <string_view>

#include "lorebook/patterns.h"
#include "lorebook/text.h"

namespace orvela::lorebook {
namespace {

// Prepositions, conjunctions and particles that carry no subject in a Russian question.
bool stop_word(const std::u32string& lower_word) {
  static const std::u32string_view words[] = {U"в",   U"во",  U"на",  U"по",  U"с",  U"со",  U"к",
                                              U"ко",  U"о",   U"об",  U"у",   U"и",  U"а",   U"но",
                                              U"из",  U"от",  U"до",  U"за",  U"для", U"при", U"над",
                                              U"под", U"без", U"как", U"или", U"не"};
  for (auto w : words)
    if (lower_word == w) return true;
  return false;
}

// Expects a letter already in lower case: capitals fall outside the test. The letter ё (U+0451)
// lies apart from the unbroken run а..я and needs its own check.
bool russian_letter(char32_t c) { return (c >= 0x430 && c <= 0x44F) || c == 0x451; }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Empty pieces are dropped before joining, so neighbouring separators cannot leave doubled blanks
// in the result.
std::string split_identifier_tokens(const std::string& s) {
  if (s.empty()) return "";
  std::vector<std::string> pieces;
  for (const std::u32string& p : patterns::camel_split(text::decode(s)))
    if (!p.empty()) pieces.push_back(text::encode(p));
  return join(pieces, " ");
}

std::string stem_ru_prefix(const std::string& word) {
  std::u32string w = py_lower(text::decode(word));
  // An empty word does not count as Russian, and a single Latin letter, digit or sign clears the
  // flag; such a word is lower-cased but keeps its full length.
  bool russian = !w.empty();
  for (char32_t c : w) russian = russian && russian_letter(c);
  // Sizes count code points, not bytes: "создать" (7) becomes "созда", "деталь" (6) becomes
  // "детал". A cut word keeps at least 4 letters, so fts_term still gives it the prefix marker.
  if (russian && w.size() >= 7) w.resize(w.size() - 2);
  else if (russian && w.size() >= 5) w.resize(w.size() - 1);
  return text::encode(w);
}

std::string fts_term(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  // The marker has to follow the closing quote; inside the quotes it would be part of the text.
  // The length is that of the word itself, without the added quotes.
  if (text::length(word) >= 4) out += '*';
  return out;
}

std::vector<std::string> build_fts_queries(const std::string& query) {
  std::vector<std::u32string> words = patterns::words(text::decode(query));
  if (words.empty()) return {};
  std::vector<std::u32string> kept;
  for (const auto& w : words)
    if (w.size() >= 2 && !stop_word(py_lower(w))) kept.push_back(w);
  // A question made up only of stop words or single letters keeps all its words, so it still
  // yields a search.
  std::vector<std::u32string>& terms = kept.empty() ? words : kept;
  if (terms.size() > 8) terms.resize(8);

  std::vector<std::string> quoted, stems;
  for (const auto& t : terms) {
    std::string term = text::encode(t);
    quoted.push_back(fts_term(term));
    stems.push_back(fts_term(stem_ru_prefix(term)));
  }
  std::vector<std::string> ladder;
  ladder.push_back(join(quoted, " AND "));
  std::string second = join(stems, " AND ");
  // Lower-case Latin words are their own stems, so the second expression can equal the first and
  // is then left out.
  if (second != ladder.front()) ladder.push_back(second);
  // With a single term, OR would give the same expression as the stems joined by AND.
  if (terms.size() >= 2) ladder.push_back(join(stems, " OR "));
  return ladder;
}

}  // namespace orvela::lorebook
