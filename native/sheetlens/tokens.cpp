// SPDX-License-Identifier: MIT
#include "sheetlens/tokens.h"

#include <string>
#include <vector>

#include "sheetlens/read_support.h"
#include "tooling/pytool.h"

namespace orvela::sheetlens {

namespace {

// Finds engineering notations in drawing text with a table of regular expressions.
// compile_patterns turns the table into Python pattern objects held in one process-wide structure,
// and must run before text is cleaned or searched. Extraction first normalises the text, then runs
// the classes in table order, pairing each compiled pattern with its key by index.
struct TokenClass {
  const char* key;
  const char* pattern;
  bool ignore_case;
};

constexpr size_t kMaxTokensPerClass = 30;

// Groups in these patterns must stay non-capturing: findall would otherwise return the group's
// text instead of the whole match. Sets such as [МM] and [xх×] hold Cyrillic and Latin lookalikes,
// so both spellings match.
const TokenClass kTokenClasses[] = {
    {"diameters", R"((?:[⌀ØøФ]|\b[Dd]\s*=?)\s*\d+(?:[.,]\d+)?(?:\s*[A-Za-zА-Яа-я]\d+)?)", false},
    {"radii", R"(\bR\s*\d+(?:[.,]\d+)?\b)", false},
    {"threads", R"(\b[МM]\s*\d+(?:[.,]\d+)?(?:\s*[xх×]\s*\d+(?:[.,]\d+)?)?\b)", false},
    {"chamfers", R"(\b\d+(?:[.,]\d+)?\s*[xх×]\s*45\s*°?)", true},
    {"holes_notes", R"(\b\d+\s*отв\.?[^\n,;]{0,25})", true},
    {"materials_gost",
     R"((?:Сталь|Ст\d+|АМг\d*|Д16Т?|Бр[А-Яа-я0-9]+|Латунь|Чугун|СЧ\d+|Полиамид|Капролон|Фторопласт|ABS|Пластик|ГОСТ\s*\d+[-–]\d+|ТУ\s*\d+[-–\d]+)[^\n]{0,45})",
     false},
};

// The compiled patterns live as long as the process: they are made once, when the module loads, and
// never released, so no Python object is touched after the interpreter has begun to finalise.
struct Patterns {
  py::object gost_diameter;  // the diameter sign stored under Ç/ç by the host's GOST fonts
  py::object stamp_markup;   // the host's cell markup ^(#<n>~<text>)<codes>~, of which the text stays
  std::vector<py::object> classes;
};

Patterns* g_patterns = nullptr;

}  // namespace

void compile_patterns() {
  py::module_ re = py::module_::import("re");
  auto* p = new Patterns;
  // The lookahead requires a number without consuming it, so "Ç25H7" becomes "⌀25H7" while a Ç
  // inside a word stays.
  p->gost_diameter = re.attr("compile")(py::str(R"([Çç](?=\s*\d))"));
  p->stamp_markup = re.attr("compile")(py::str(R"(\^\(#\d+~([^)]+)\)[a-zA-Z0-9_=;]+~)"));
  for (const auto& c : kTokenClasses)
    p->classes.push_back(c.ignore_case ? re.attr("compile")(py::str(c.pattern), re.attr("IGNORECASE"))
                                       : re.attr("compile")(py::str(c.pattern)));
  // Published last, so a pattern that fails to compile never leaves a partly filled set in use.
  g_patterns = p;
}

namespace {

py::str require_text(py::handle raw, const char* what) {
  if (!PyUnicode_Check(raw.ptr()))
    throw py::type_error(std::string(what) + ": ожидается str, получено " + orvela::pytool::py_type_name(raw));
  return py::reinterpret_borrow<py::str>(raw);
}

}  // namespace

py::str normalize_gost_pdf_text(py::handle raw) {
  if (raw.is_none()) return empty_str();
  py::str text = require_text(raw, "_normalize_gost_pdf_text");
  if (PyUnicode_GetLength(text.ptr()) == 0) return empty_str();
  py::object replaced = text.attr("replace")(py::str("\u00a0"), py::str(" "));
  return g_patterns->gost_diameter.attr("sub")(py::str("⌀"), replaced);
}

py::dict extract_engineering_tokens(py::handle raw) {
  py::dict out;
  if (raw.is_none()) return out;
  py::str given = require_text(raw, "_extract_engineering_tokens");
  if (PyUnicode_GetLength(given.ptr()) == 0) return out;
  // The diameter class looks for ⌀, not Ç, so this must precede the search. Text already
  // normalised passes through unchanged.
  py::str text = normalize_gost_pdf_text(given);
  for (size_t k = 0; k < std::size(kTokenClasses); ++k) {
    py::list items;
    py::set seen;
    for (py::handle m : g_patterns->classes[k].attr("findall")(text)) {
      py::object item = m.attr("strip")();
      // Duplicates are compared after trimming, so "4 отв. " and "4 отв." count once.
      if (PyUnicode_GetLength(item.ptr()) == 0 || seen.contains(item)) continue;
      seen.add(item);
      items.append(item);
      // Only distinct tokens count towards the limit; repeats skipped above do not use it up.
      if (items.size() == kMaxTokensPerClass) break;
    }
    if (!items.empty()) out[kTokenClasses[k].key] = items;
  }
  return out;
}

py::handle stamp_markup() { return g_patterns->stamp_markup; }

}  // namespace orvela::sheetlens
