// SPDX-License-Identifier: MIT
#include "lorebook/help_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <memory>

#include "lorebook/errors.h"
#include "lorebook/patterns.h"
#include "lorebook/python_services.h"
#include "lorebook/text.h"

namespace orvela::lorebook {
namespace {

using View = std::u32string_view;

// The lines of the page frame that survive tag removal on their own.
bool frame_remnant(const std::u32string& line) {
  // Lines are compared whole, so the caller passes them with blanks collapsed and ends stripped;
  // an article line that merely contains one of these words stays.
  static const View remnants[] = {
      U"Please enable JavaScript to view this site.", U"Поделиться", U"Вверх", U"Предыдущий", U"Следующий",
      U"Вверх -->", U"Предыдущий -->", U"Следующий -->", U"Содержание"};
  for (View r : remnants)
    if (line == r) return true;
  return false;
}

// The interpreter's own html_unescape resolves the entities; it works on encoded text, hence the
// encode and decode around it.
std::u32string unescape(const std::u32string& s) {
  std::u32string out = text::decode(python_services().html_unescape(text::encode(s)));
  // `&nbsp;` arrives as U+00A0 and becomes a plain blank, so that later comparisons with literal
  // blanks, as in frame_remnant, can match.
  for (char32_t& c : out)
    if (c == 0xA0) c = U' ';
  return out;
}

// Returns the offset of the first `<body` in whatever letter case, or npos. Lower-casing one
// character at a time, not the whole page, keeps the offset valid for the original text.
size_t find_body(View s) {
  static const View tag = U"<body";
  for (size_t i = s.find(U'<'); i != View::npos; i = s.find(U'<', i + 1)) {
    // Every later '<' lies even nearer the end, so the search can stop; this also keeps `s[i + k]`
    // within the text.
    if (s.size() - i < tag.size()) break;
    bool ok = true;
    for (size_t k = 1; k < tag.size() && ok; ++k) ok = py_lower_char(s[i + k]) == tag[k];
    if (ok) return i;
  }
  return View::npos;
}

// `chars` is a set, not a sequence: with " >" the text "> A > B " becomes "A > B", the inner
// separators staying. Text made only of such characters gives an empty string.
std::u32string strip_chars(View s, View chars) {
  size_t a = 0, b = s.size();
  while (a < b && chars.find(s[a]) != View::npos) ++a;
  while (b > a && chars.find(s[b - 1]) != View::npos) --b;
  return std::u32string(s.substr(a, b - a));
}

// libzip's archive handle, closed without writing (the archive is only read).
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

Archive open_archive(const std::string& path) {
  struct stat st {};
  // Asking the system first gives a missing path its own errno, before libzip turns it into a
  // code.
  if (::stat(path.c_str(), &st) != 0) throw FileError(errno, path);
  // libzip takes an empty file for an empty archive; it is no archive at all.
  if (S_ISREG(st.st_mode) && st.st_size == 0) throw ArchiveError("File is not a zip file: '" + path + "'");
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t err;
    // For system errors libzip takes the cause from the current errno, so nothing that may change
    // errno belongs between zip_open and this call.
    zip_error_init_with_code(&err, code);
    // The text belongs to `err`, so it is copied before zip_error_fini releases it.
    std::string msg = zip_error_strerror(&err);
    int sys = zip_error_code_system(&err);
    int type = zip_error_system_type(&err);
    zip_error_fini(&err);
    if (code == ZIP_ER_NOENT) throw FileError(ENOENT, path);
    // A file that exists but may not be opened passes the stat above and fails here, for instance
    // with EACCES; it is reported as a file failure, not as a bad archive.
    if (type == ZIP_ET_SYS && sys != 0 && (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK))
      throw FileError(sys, path);
    throw ArchiveError(msg + ": '" + path + "'");
  }
  return Archive(z);
}

// The bytes of member `index`, or nullopt when libzip cannot read it (damaged, encrypted, unsupported
// compression, wrong checksum).
std::optional<std::string> read_member(zip_t* z, zip_uint64_t index) {
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) return std::nullopt;
  std::string data;
  char buf[65536];
  bool ok = true;
  for (;;) {
    zip_int64_t r = zip_fread(f, buf, sizeof buf);
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0) break;
    data.append(buf, static_cast<size_t>(r));
  }
  // The handle is closed after a failed read too, and an error from closing also discards the
  // data, so a partly read member is never returned.
  if (zip_fclose(f) != 0) ok = false;
  if (!ok) return std::nullopt;
  return data;
}

bool ends_with(View s, View suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

CleanArticle extract_html_article(const std::string& raw_html) {
  const std::u32string page = text::decode(raw_html);
  CleanArticle out;

  // The title is searched in the whole page, because the cut at `<body` below removes the head
  // that holds it.
  if (auto t = patterns::search_html_title(page)) out.title = text::encode(py_strip(unescape(*t)));

  size_t body = find_body(page);
  std::u32string s = body == View::npos ? page : page.substr(body);
  // Scripts and styles go first, since removing only their tags would leave their contents as
  // article text. Block tags must then be turned into breaks before drop_tags removes them.
  s = patterns::drop_script_style(s);
  s = patterns::break_block_tags(s);
  s = patterns::drop_tags(s);
  // Entities are resolved only after the tags are gone: `&lt;b&gt;` in an article thus survives as
  // the visible text `<b>`.
  s = unescape(s);

  // The breadcrumb is read before the head is cut off below, as it stands in that head.
  if (auto nav = patterns::search_navigation(s))
    out.section = text::encode(strip_chars(patterns::collapse_space(*nav), U" >"));

  // The head ends with the "next" link; pages without one end it at the first other navigation link.
  if (auto e = patterns::search_next_link_end(s)) s = s.substr(*e);
  else s = patterns::cut_boilerplate_start(s);
  // The offset counts from the start of the already shortened `s`, so this search must follow the
  // head cut.
  if (auto f = patterns::search_maker_notice(s)) s.resize(*f);

  std::u32string first_line;
  std::u32string joined;
  bool any = false;
  for (const std::u32string& raw_line : text::splitlines(s)) {
    std::u32string line = py_strip(patterns::collapse_blanks(raw_line));
    if (line.empty() || frame_remnant(line)) continue;
    if (!any) first_line = line;
    else joined.push_back(U'\n');
    joined += line;
    any = true;
  }
  out.text = text::encode(joined);
  // The cut is made on UTF-32 text before encoding, so 120 counts code points and no Cyrillic
  // letter is split.
  if (out.title.empty() && any) out.title = text::encode(View(first_line).substr(0, 120));
  return out;
}

IndexRows parse_help_zip(const std::string& zip_path) {
  // Compared with a lower-cased base name, so new entries must be in lower case.
  static const View frame_pages[] = {U"index.html", U"hmcontent.html", U"hmftsearch.html", U"hmkwindex.html",
                                     U"default.html"};
  Archive z = open_archive(zip_path);
  IndexRows rows;
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw_name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    if (!raw_name) continue;
    std::string name = raw_name;
    std::u32string lname = py_lower(text::decode(name));
    if (!ends_with(lname, U".html") && !ends_with(lname, U".htm")) continue;
    // Either separator ends the folder part: both "a/Index.html" and "a\Index.html" give
    // "index.html" and are passed over.
    size_t slash = lname.find_last_of(U"/\\");
    std::u32string base = slash == std::u32string::npos ? lname : lname.substr(slash + 1);
    bool frame = false;
    for (View f : frame_pages) frame = frame || base == f;
    if (frame) continue;
    auto bytes = read_member(z.get(), static_cast<zip_uint64_t>(i));
    if (!bytes) continue;
    // The same decode and encode as in read_help_page, so the index and the full article are
    // cleaned from the same text.
    CleanArticle a = extract_html_article(text::encode(text::decode(*bytes)));
    if (a.title.empty() && a.text.empty()) continue;
    // `name` keeps the archive's own spelling, not the lower-cased one, because read_help_page
    // later looks the member up by it.
    rows.push_back({"help", "article", name, a.section.empty() ? std::string("Справка КОМПАС-3D") : a.section,
                    a.title, text::prefix(a.text, 2500), name});
  }
  return rows;
}

std::optional<std::string> read_help_page(const std::string& zip_path, const std::string& member) {
  Archive z = open_archive(zip_path);
  // Without flags the lookup compares the full member path and respects letter case.
  zip_int64_t idx = zip_name_locate(z.get(), member.c_str(), 0);
  if (idx < 0) return std::nullopt;
  auto bytes = read_member(z.get(), static_cast<zip_uint64_t>(idx));
  if (!bytes) throw ArchiveError("Bad member in the help archive: '" + member + "'");
  return text::encode(text::decode(*bytes));
}

}  // namespace orvela::lorebook
