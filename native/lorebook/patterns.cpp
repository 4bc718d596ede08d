// SPDX-License-Identifier: MIT
#include "lorebook/patterns.h"

#include "lorebook/text.h"

namespace orvela::lorebook::patterns {
namespace {

using View = std::u32string_view;

bool ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ident_start(char32_t c) { return ascii_lower(c) || ascii_upper(c) || c == '_'; }
bool ident_char(char32_t c) { return ident_start(c) || ascii_digit(c); }

// Whether `c` matches the lower-case pattern letter `p` when case is ignored. Besides the plain
// upper-case partner, the engine folds U+0130/U+0131 with i, the long s with s, the Kelvin sign with k
// and the rounded and tall Cyrillic forms (U+1C80..U+1C86) with their letters.
bool fold_eq(char32_t c, char32_t p) {
  if (c == p) return true;
  if (ascii_lower(p)) {
    if (c == p - 32) return true;
    if (p == 'i') return c == 0x130 || c == 0x131;
    if (p == 's') return c == 0x17F;
    if (p == 'k') return c == 0x212A;
    return false;
  }
  if (p >= 0x430 && p <= 0x44F) {
    if (c == p - 32) return true;
    switch (p) {
      case 0x432: return c == 0x1C80;
      case 0x434: return c == 0x1C81;
      case 0x43E: return c == 0x1C82;
      case 0x441: return c == 0x1C83;
      case 0x442: return c == 0x1C84 || c == 0x1C85;
      case 0x44A: return c == 0x1C86;
      default: return false;
    }
  }
  if (p == 0x451) return c == 0x401;
  return false;
}

// `lit` (lower case) matches at `pos`, case ignored.
bool at_fold(View s, size_t pos, View lit) {
  if (pos > s.size() || s.size() - pos < lit.size()) return false;
  for (size_t k = 0; k < lit.size(); ++k)
    if (!fold_eq(s[pos + k], lit[k])) return false;
  return true;
}

bool at(View s, size_t pos, View lit) { return pos <= s.size() && s.substr(pos, lit.size()) == lit; }

size_t skip_space(View s, size_t i) {
  while (i < s.size() && py_is_space(s[i])) ++i;
  return i;
}

size_t skip_ident(View s, size_t i) {
  while (i < s.size() && ident_char(s[i])) ++i;
  return i;
}

bool russian_word_char(char32_t c) {
  return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

}  // namespace

std::vector<std::u32string> camel_split(View s) {
  // A separator run and a case boundary never touch: a boundary needs a letter or digit before it,
  // a run holds neither, so each position gives at most one kind of match and no empty match can
  // follow a run. The split therefore cuts before each boundary and removes each run.
  std::vector<std::u32string> pieces;
  const size_t n = s.size();
  size_t last = 0, i = 0;
  while (i <= n) {
    bool boundary = false;
    if (i > 0 && i < n && ascii_upper(s[i])) {
      char32_t b = s[i - 1];
      if (ascii_lower(b) || ascii_digit(b)) boundary = true;
      else if (ascii_upper(b) && i + 1 < n && ascii_lower(s[i + 1])) boundary = true;
    }
    if (boundary) {
      pieces.emplace_back(s.substr(last, i - last));
      last = i;
      ++i;
      continue;
    }
    if (i < n && (s[i] == '_' || s[i] == '.' || s[i] == '-' || s[i] == '/')) {
      size_t j = i;
      while (j < n && (s[j] == '_' || s[j] == '.' || s[j] == '-' || s[j] == '/')) ++j;
      pieces.emplace_back(s.substr(last, i - last));
      last = i = j;
      continue;
    }
    ++i;
  }
  pieces.emplace_back(s.substr(last));
  return pieces;
}

std::optional<ConstantLine> match_constant(View line) {
  // The final line feed can only be eaten by \s runs whose text is trimmed anyway, and $ matches
  // before it as at the end, so it is dropped first.
  View s = line;
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  const size_t n = s.size();
  size_t i = skip_space(s, 0);
  if (i >= n || !ident_start(s[i])) return std::nullopt;
  size_t name_end = skip_ident(s, i + 1);
  ConstantLine out;
  out.name = s.substr(i, name_end - i);
  size_t eq = skip_space(s, name_end);
  if (eq >= n || s[eq] != '=') return std::nullopt;
  size_t j = eq + 1;
  size_t w = skip_space(s, j);
  // Group 2 ([^\n#]+?) starts where the greedy \s* left off; only when nothing but "#" or the end
  // follows does \s* give back one white-space character for it to take.
  size_t start = w, e = w;
  while (e < n && s[e] != '#') ++e;
  if (e == start) {
    if (w == j) return std::nullopt;
    start = w - 1;
    e = w;
  }
  if (e < n) {
    // The lazy value stops where only white space separates it from the "#", keeping one character.
    size_t tw = e;
    while (tw > start && py_is_space(s[tw - 1])) --tw;
    size_t q = std::max(start + 1, tw);
    out.value = s.substr(start, q - start);
    out.comment = std::u32string(s.substr(e + 1));
  } else {
    out.value = s.substr(start);
  }
  return out;
}

std::optional<ClassHeader> match_ksapi_class(View s) {
  if (!at(s, 0, U"class")) return std::nullopt;
  size_t i = 5;
  if (i >= s.size() || !py_is_space(s[i])) return std::nullopt;
  i = skip_space(s, i);
  if (i >= s.size() || !ident_start(s[i])) return std::nullopt;
  size_t e = skip_ident(s, i + 1);
  ClassHeader h;
  h.name = s.substr(i, e - i);
  i = skip_space(s, e);
  if (i < s.size() && s[i] == '(') {
    size_t close = s.find(U')', i + 1);
    if (close == View::npos) return std::nullopt;
    h.bases = std::u32string(s.substr(i + 1, close - i - 1));
    i = skip_space(s, close + 1);
  }
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  return h;
}

std::optional<MethodHeader> match_ksapi_def(View s) {
  size_t i = skip_space(s, 0);
  if (i == 0 || !at(s, i, U"def")) return std::nullopt;
  i += 3;
  if (i >= s.size() || !py_is_space(s[i])) return std::nullopt;
  i = skip_space(s, i);
  if (i >= s.size() || !ident_start(s[i])) return std::nullopt;
  size_t e = skip_ident(s, i + 1);
  MethodHeader h;
  h.name = s.substr(i, e - i);
  i = skip_space(s, e);
  if (i >= s.size() || s[i] != '(') return std::nullopt;
  size_t close = s.find(U')', i + 1);
  if (close == View::npos) return std::nullopt;
  h.params = s.substr(i + 1, close - i - 1);
  i = skip_space(s, close + 1);
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  return h;
}

std::optional<std::u32string> search_ksapi_result(View s) {
  for (size_t p = s.find(U"res"); p != View::npos; p = s.find(U"res", p + 1)) {
    size_t i = skip_space(s, p + 3);
    if (i >= s.size() || s[i] != '=') continue;
    i = skip_space(s, i + 1);
    if (i >= s.size() || s[i] != 'I') continue;
    size_t e = skip_ident(s, i + 1);
    if (e == i + 1) continue;
    size_t k = skip_space(s, e);
    if (k < s.size() && s[k] == '(') return std::u32string(s.substr(i, e - i));
  }
  return std::nullopt;
}

std::optional<std::u32string> search_html_title(View s) {
  // The first "<title" that has a ">" after it decides: a later start only has less text in which to
  // find the closing tag.
  for (size_t i = s.find(U'<'); i != View::npos; i = s.find(U'<', i + 1)) {
    if (!at_fold(s, i + 1, U"title")) continue;
    size_t gt = s.find(U'>', i + 6);
    if (gt == View::npos) return std::nullopt;
    for (size_t k = s.find(U'<', gt + 1); k != View::npos; k = s.find(U'<', k + 1))
      if (at_fold(s, k, U"</title>")) return std::u32string(s.substr(gt + 1, k - gt - 1));
    return std::nullopt;
  }
  return std::nullopt;
}

std::u32string drop_script_style(View s) {
  static const View names[] = {U"script", U"style", U"noscript"};
  std::u32string out;
  size_t pos = 0, i = 0;
  // Where a closing tag in plain letters was looked for in vain, per name: it cannot be found from
  // further on, which keeps a page full of unclosed scripts from costing a scan per tag.
  size_t no_close_from[3] = {View::npos, View::npos, View::npos};
  while ((i = s.find(U'<', i)) != View::npos) {
    size_t end = View::npos;
    for (int a = 0; a < 3 && end == View::npos; ++a) {
      View nm = names[a];
      if (!at_fold(s, i + 1, nm)) continue;
      size_t gt = s.find(U'>', i + 1 + nm.size());
      if (gt == View::npos) continue;
      View group = s.substr(i + 1, nm.size());
      // Only a group in plain letters shares its closing tag with every other spelling in plain letters.
      bool plain = true;
      for (char32_t c : group) plain = plain && c < 0x80;
      if (plain && no_close_from[a] != View::npos && gt + 1 >= no_close_from[a]) continue;
      // The back-reference compares the letters as the group matched them, folding only simple case.
      for (size_t k = s.find(U"</", gt + 1); k != View::npos; k = s.find(U"</", k + 1)) {
        if (k + 2 + group.size() >= s.size()) break;
        bool same = true;
        for (size_t m = 0; m < group.size() && same; ++m)
          same = py_lower_char(s[k + 2 + m]) == py_lower_char(group[m]);
        if (same && s[k + 2 + group.size()] == '>') {
          end = k + 3 + group.size();
          break;
        }
      }
      if (end == View::npos && plain) no_close_from[a] = gt + 1;
    }
    if (end == View::npos) {
      ++i;
      continue;
    }
    out.append(s.substr(pos, i - pos));
    out.push_back(U' ');
    pos = i = end;
  }
  out.append(s.substr(pos));
  return out;
}

std::u32string break_block_tags(View s) {
  static const View names[] = {U"p", U"div", U"br", U"li", U"tr", U"dt", U"dd", U"hr", U"table", U"ul", U"ol"};
  std::u32string out;
  size_t pos = 0, i = 0;
  while ((i = s.find(U'<', i)) != View::npos) {
    size_t k = i + 1;
    if (k < s.size() && s[k] == '/') ++k;
    size_t name_end = View::npos;
    for (View nm : names)
      if (at_fold(s, k, nm)) {
        name_end = k + nm.size();
        break;
      }
    if (name_end == View::npos && at_fold(s, k, U"h") && k + 1 < s.size() && s[k + 1] >= '1' && s[k + 1] <= '6')
      name_end = k + 2;
    if (name_end == View::npos) {
      ++i;
      continue;
    }
    size_t gt = s.find(U'>', name_end);
    if (gt == View::npos) break;  // no ">" anywhere further: no tag can close
    out.append(s.substr(pos, i - pos));
    out.push_back(U'\n');
    pos = i = gt + 1;
  }
  out.append(s.substr(pos));
  return out;
}

std::u32string drop_tags(View s) {
  std::u32string out;
  size_t pos = 0, i = 0;
  while ((i = s.find(U'<', i)) != View::npos) {
    if (i + 1 >= s.size() || s[i + 1] == '>') {
      ++i;
      continue;
    }
    size_t gt = s.find(U'>', i + 2);
    if (gt == View::npos) break;
    out.append(s.substr(pos, i - pos));
    out.push_back(U' ');
    pos = i = gt + 1;
  }
  out.append(s.substr(pos));
  return out;
}

std::optional<std::u32string> search_navigation(View s) {
  const size_t n = s.size();
  for (size_t i = 0; i + 11 <= n; ++i) {
    if (!at_fold(s, i, U"navigation:")) continue;
    size_t a = i + 11;
    size_t w = skip_space(s, a);
    // The lazy group runs from where the greedy \s* stopped to the first terminator.
    for (size_t q = w; q < n; ++q) {
      if (s[q] == '\n' || at_fold(s, q, U"scroll") || at_fold(s, q, U"предыдущий"))
        return std::u32string(s.substr(w, q - w));
    }
    // No terminator up to the end: \s* gives back white space until the group can start on the last
    // line feed it had taken, which ends the group at once.
    for (size_t q = w; q > a; --q)
      if (s[q - 1] == '\n') return std::u32string();
  }
  return std::nullopt;
}

std::u32string cut_boilerplate_start(View s) {
  static const View arrows[] = {U"Следующий", U"Предыдущий", U"Вверх"};
  for (size_t q = 0; q < s.size(); ++q) {
    size_t e = View::npos;
    for (View a : arrows) {
      if (!at(s, q, a)) continue;
      size_t r = skip_space(s, q + a.size());
      if (at(s, r, U"-->")) {
        e = r + 3;
        break;
      }
    }
    if (e == View::npos && at(s, q, U"Scroll")) e = q + 6;
    if (e != View::npos) return std::u32string(s.substr(skip_space(s, e)));
  }
  return std::u32string(s);
}

std::optional<size_t> search_next_link_end(View s) {
  for (size_t p = s.find(U"Следующий"); p != View::npos; p = s.find(U"Следующий", p + 1)) {
    size_t r = skip_space(s, p + 9);
    if (at(s, r, U"-->")) return r + 3;
  }
  return std::nullopt;
}

std::optional<size_t> search_maker_notice(View s) {
  for (size_t p = s.find(U'©'); p != View::npos; p = s.find(U'©', p + 1)) {
    size_t i = skip_space(s, p + 1);
    if (!at(s, i, U"ООО")) continue;
    i = skip_space(s, i + 3);
    if (i >= s.size() || (s[i] != U'«' && s[i] != U'"')) continue;
    if (at(s, i + 1, U"АСКОН")) return p;
  }
  return std::nullopt;
}

std::vector<std::u32string> words(View s) {
  std::vector<std::u32string> out;
  size_t i = 0;
  while (i < s.size()) {
    if (!(ident_char(s[i]) || russian_word_char(s[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && (ident_char(s[j]) || russian_word_char(s[j]))) ++j;
    out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::u32string collapse_space(View s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    if (py_is_space(s[i])) {
      out.push_back(U' ');
      i = skip_space(s, i);
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

std::u32string collapse_blanks(View s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' || s[i] == '\t') {
      out.push_back(U' ');
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

std::optional<std::string> search_version_digits(View s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if ((s[i] != 'v' && s[i] != 'V') || !ascii_digit(s[i + 1])) continue;
    size_t j = i + 1;
    while (j < s.size() && ascii_digit(s[j])) ++j;
    std::string d;
    for (size_t k = i + 1; k < j; ++k) d.push_back(static_cast<char>(s[k]));
    size_t nz = d.find_first_not_of('0');
    return nz == std::string::npos ? std::string("0") : d.substr(nz);
  }
  return std::nullopt;
}

}  // namespace orvela::lorebook::patterns
