// SPDX-License-Identifier: MIT
// The full text of one help article, read from the archive itself (the index keeps only the start of
// each article): found by page name or exact title among the help rows, or else as the best help hit
// of the search, whose further hits are offered as related articles.
#include <algorithm>
#include <sys/stat.h>

#include "lorebook/database.h"
#include "lorebook/errors.h"
#include "lorebook/help_archive.h"
#include "lorebook/index_db.h"
#include "lorebook/sources.h"
#include "lorebook/text.h"
#include "lorebook/tools.h"

namespace orvela::lorebook {

const ToolDecl kGetKompasHelpArticleDecl{
    "get_kompas_help_article",
    {{"page_or_query", "str"}, {"max_chars", "int", 6000}},
    "Dict[str, Any]",
    "Читает полную русскую статью из официальной справки КОМПАС-3D (`Help/KOMPAS_ru-RU.zip`).\n"
    "Можно передать либо имя файла (например `1001_...html` из `search_kompas_sdk`),\n"
    "либо текстовый запрос (тогда автоматически откроется самая релевантная статья).",
    AnnotationKind::Omitted};

namespace {
// Added after the cut, so a truncated answer is longer than the limit by this text.
constexpr const char* kCutMarker = "\n\n[... текст обрезан; увеличьте max_chars при необходимости ...]";
}

std::string help_request(const std::string& page_or_query) {
  std::string q = text::strip(page_or_query);
  if (q.empty()) throw InvalidRequest("Укажите имя страницы справки или тему в `page_or_query`.");
  return q;
}

// A missing archive, match or member comes back as a Kind with a message; a blank request and an
// archive that cannot be read throw instead.
HelpArticleAnswer get_kompas_help_article(const std::string& page_or_query, long long max_chars) {
  using Kind = HelpArticleAnswer::Kind;
  const std::string q = help_request(page_or_query);
  // A request for 100 becomes 500 and one for 50000 becomes 20000; the cast to size_t below
  // therefore never meets a negative number.
  const long long limit = std::clamp(max_chars, 500LL, 20000LL);
  HelpArticleAnswer out;

  const SdkSources sources = discover_sdk_sources();
  struct stat st {};
  // Checked before read_index, so that a missing archive is answered without checking or building
  // the index.
  if (!sources.help_zip || sources.help_zip->empty() || ::stat(sources.help_zip->c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    out.kind = Kind::NoArchive;
    out.error = "Файл справки КОМПАС-3D (`Help/KOMPAS_ru-RU.zip`) не найден на этом компьютере.";
    return out;
  }
  const std::string& zip_path = *sources.help_zip;

  // read_index may run this lambda a second time on a rebuilt file, so it opens its own connection
  // from `status` and changes nothing outside itself.
  std::optional<std::string> page = read_index([&](const IndexStatus& status) -> std::optional<std::string> {
    Database db = Database::open_read(status.db_path);
    Statement lookup = db.prepare(
        "SELECT name, signature, parent FROM entries WHERE source='help' AND (name = ? COLLATE NOCASE OR "
        "signature = ? COLLATE NOCASE) LIMIT 1");
    // The request is bound twice, for the page name and for the signature, where help rows keep
    // the page title. NOCASE folds only ASCII letters, so a Cyrillic title must match in case.
    lookup.bind(1, q);
    lookup.bind(2, q);
    if (lookup.step()) return lookup.text(0);
    return std::nullopt;
  });
  // No exact row, so the search decides: of at most six hits the first becomes the page and up to
  // five others are offered as related.
  if (!page) {
    SdkSearchResult found = search_kompas_sdk(q, "help", 6);
    if (!found.results.empty()) {
      page = found.results.front().name;
      for (size_t i = 1; i < found.results.size(); ++i) {
        const SdkSearchHit& h = found.results[i];
        out.related_articles.push_back({h.name, h.signature, h.parent});
      }
    }
  }
  if (!page) {
    out.kind = Kind::NoMatch;
    out.query = q;
    out.error = "Подходящая статья справки не найдена.";
    out.related_articles.clear();
    return out;
  }

  // The index is trusted for the life of the process, so a page it names may be gone from an
  // archive replaced since; that case ends in NoMember.
  std::optional<std::string> raw = read_help_page(zip_path, *page);
  if (!raw) {
    out.kind = Kind::NoMember;
    out.page = *page;
    out.error = "Файл `" + shorten_for_message(*page) + "` не найден в архиве справки.";
    // Hits gathered by the search are dropped, so related articles accompany only a delivered
    // article.
    out.related_articles.clear();
    return out;
  }
  CleanArticle a = extract_html_article(*raw);
  // Measured on the whole cleaned article before the cut: with a limit of 6000, a length of 7500
  // is reported as 7500 and truncated, while `content` holds the first 6000 and the marker.
  const long long length = static_cast<long long>(text::length(a.text));
  out.kind = Kind::Article;
  out.page = *page;
  out.title = a.title;
  out.section = a.section;
  out.length_chars = length;
  out.truncated = length > limit;
  out.content = text::prefix(a.text, static_cast<size_t>(limit));
  if (out.truncated) out.content += kCutMarker;
  return out;
}

}  // namespace orvela::lorebook
