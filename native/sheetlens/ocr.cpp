// SPDX-License-Identifier: MIT
#include "sheetlens/ocr.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>

#include "common/platform.h"
#include "sheetlens/drawing_files.h"
#include "sheetlens/facilities.h"
#include "sheetlens/ocr_lines.h"
#include "sheetlens/ocr_picture.h"
#include "sheetlens/ocr_text.h"

namespace orvela::sheetlens {

namespace {

// Set while a recognition with a deadline runs on its worker thread.
std::atomic<bool> g_worker_running{false};

std::string tessdata_dir() {
  if (auto p = platform::env("TESSDATA_PREFIX"); p && !p->empty()) return *p;
  for (const char* d : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                        "/usr/share/tessdata"})
    if (is_regular_file(std::string(d) + "/eng.traineddata") || is_regular_file(std::string(d) + "/rus.traineddata"))
      return d;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

bool has_language(const std::string& dir, const std::string& lang) {
  return is_regular_file(dir + "/" + lang + ".traineddata");
}

// The profile's language ("de_DE.UTF-8" -> "deu") for the languages Tesseract names by ISO 639-2.
std::string profile_language() {
  std::string lang = platform::env("LANG").value_or("");
  std::string code = lang.substr(0, lang.find_first_of("_.@"));
  static const std::pair<const char*, const char*> names[] = {
      {"ru", "rus"}, {"en", "eng"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"}, {"it", "ita"},
      {"uk", "ukr"}, {"be", "bel"}, {"kk", "kaz"}, {"pl", "pol"}, {"cs", "ces"}, {"zh", "chi_sim"}};
  for (const auto& [two, three] : names)
    if (code == two) return three;
  return "";
}

// Words read below this confidence are taken for the marks of lines, arrows and hatching they mostly are.
constexpr float kWordConfidence = 40;
// A word read this surely is blanked before the turned pass, which then sees only what is left (a
// turned text misread upright rarely reaches it).
constexpr float kSureConfidence = 85;

// Signs Tesseract gives for a diameter sign and that stand for nothing else before a number.
bool always_diameter(const std::string& s) { return s == "@" || s == "Ø" || s == "ø" || s == "⌀" || s == "©" || s == "®"; }
bool starts_with_digit(const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// Whether a word holds a letter or a digit: the leftovers of arrows and hatching read as "=", "-" or
// "'" hold none. Every byte of a multi-byte character counts as a letter.
bool has_letter_or_digit(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u);
  });
}

// Words read below this confidence are read once more as a line of their own (see reread_unsure).
constexpr float kUnsureConfidence = 60;

struct Unsure {
  OcrWord word;
  bool kept = false;  // sure enough to stand when the second reading is no better
};

struct Read {
  std::vector<OcrWord> words;   // in the points of the picture read
  std::vector<cv::Rect> sure;   // the boxes of the words read surely
  std::vector<Unsure> unsure;   // letter-sized words read unsurely, not among `words`
};

// "0" and one to three figures, the first of them not 0, perhaps a decimal comma and figures.
bool leading_zero_number(const std::string& s) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (s.size() < 2 || s[0] != '0' || s[1] < '1' || s[1] > '9') return false;
  size_t i = 1;
  while (i < s.size() && digit(s[i])) ++i;
  if (i > 4) return false;
  if (i == s.size()) return true;
  if (s[i] != ',' || i + 1 == s.size()) return false;
  for (++i; i < s.size(); ++i)
    if (!digit(s[i])) return false;
  return true;
}

cv::Rect box_of(const OcrWord& w) { return cv::Rect(w.left, w.top, w.right - w.left, w.bottom - w.top); }

bool inside(const cv::Rect& symbol, const std::vector<cv::Rect>& signs) {
  const cv::Point c(symbol.x + symbol.width / 2, symbol.y + symbol.height / 2);
  return std::any_of(signs.begin(), signs.end(), [&](const cv::Rect& d) {
    return (d + cv::Size(4, 4) - cv::Point(2, 2)).contains(c);
  });
}

// One sparse-text pass over `ink`: its words of enough confidence, with whatever was read in place of a
// diameter sign (the boxes `signs`, found by their shape) written "⌀".
Read read_words(tesseract::TessBaseAPI& api, const cv::Mat& ink, const std::vector<cv::Rect>& signs) {
  Read out;
  api.SetImage(ink.data, ink.cols, ink.rows, 1, int(ink.step));
  api.SetSourceResolution(300);
  if (api.Recognize(nullptr) != 0) return out;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return out;
  const auto word = tesseract::RIL_WORD, symbol = tesseract::RIL_SYMBOL;
  do {
    if (it->Empty(word)) continue;
    const float conf = it->Confidence(word);
    OcrWord w;
    w.confidence = conf;
    it->BoundingBox(word, &w.left, &w.top, &w.right, &w.bottom);
    // The word symbol by symbol, so that each sign read as 0, O or @ can be looked at.
    std::vector<std::pair<std::string, cv::Rect>> symbols;
    do {
      std::unique_ptr<char[]> t(it->GetUTF8Text(symbol));
      int l = 0, tp = 0, r = 0, b = 0;
      it->BoundingBox(symbol, &l, &tp, &r, &b);
      symbols.push_back({t ? t.get() : "", cv::Rect(l, tp, r - l, b - tp)});
    } while (!it->IsAtFinalElement(word, symbol) && it->Next(symbol));
    for (size_t k = 0; k < symbols.size(); ++k) {
      if (inside(symbols[k].second, signs)) {
        if (w.text.size() < 3 || w.text.compare(w.text.size() - 3, 3, "⌀") != 0) w.text += "⌀";
        continue;
      }
      // A sign read as a word of its own is looked at too: it may come before a number on the line.
      const bool before_number = (k + 1 < symbols.size() && starts_with_digit(symbols[k + 1].first)) ||
                                 (symbols.size() == 1 && !starts_with_digit(symbols[k].first));
      const bool after_number = k > 0 && starts_with_digit(symbols[k - 1].first);
      if (before_number && !after_number && always_diameter(symbols[k].first))
        symbols[k].first = "⌀";
      w.text += symbols[k].first;
    }
    // A whole word of a number with a leading zero ("025", "012,5") is no value a drawing gives: its 0
    // is a diameter sign the shape test missed (blurred into a ring).
    if (leading_zero_number(w.text)) w.text.replace(0, 1, "⌀");
    // An arrow's tip beside a diameter reads as a point, a comma or a stroke after it: a diameter ends
    // in a digit.
    const bool diameter = w.text.rfind("⌀", 0) == 0;
    while (diameter && w.text.size() > 4 && std::strchr(".,_-'`", w.text.back())) w.text.pop_back();
    // A sign found by its shape vouches for the word it starts, though the marks around it lower
    // Tesseract's confidence.
    const float least = diameter && w.text.size() > 3 && starts_with_digit(w.text.substr(3)) ? kWordConfidence / 2 : kWordConfidence;
    if (!has_letter_or_digit(w.text)) continue;
    // A word of several characters standing taller than wide is a turned text misread: the other
    // pass reads it.
    const auto chars = std::count_if(w.text.begin(), w.text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    if (chars >= 2 && (w.bottom - w.top) * 10 > (w.right - w.left) * 13) continue;
    const int h = w.bottom - w.top;
    if (!diameter && conf < kUnsureConfidence && h > 0.7 * kOcrCapHeight && h < 2.2 * kOcrCapHeight &&
        std::none_of(signs.begin(), signs.end(), [&](const cv::Rect& d) { return (d & box_of(w)).area() > 0; })) {
      out.unsure.push_back({std::move(w), conf >= least});
      continue;
    }
    if (conf < least) continue;
    // A lone character lying wider than tall may be a figure of a turned text read upright ("о" for
    // the 0 of a turned "⌀120"): the turned pass sees it still.
    const bool lying = chars == 1 && (w.right - w.left) * 10 > (w.bottom - w.top) * 13;
    if (conf >= kSureConfidence && !lying) out.sure.push_back(box_of(w));
    out.words.push_back(std::move(w));
  } while (it->Next(word));
  return out;
}

// The letter-sized words a sparse pass read unsurely (a scale "М 1:1" glued into "Mi:1", a tolerance
// "±IT14/2." among its sentence), read once more as one line of their own: neighbours on a line
// together, on a crop with a margin of paper, where Tesseract sees the text alone. The second reading
// stands when every word of it is read surely enough; otherwise the first one stays where it was sure
// enough to.
void reread_unsure(tesseract::TessBaseAPI& api, const cv::Mat& ink, Read& read) {
  if (read.unsure.empty()) return;
  std::sort(read.unsure.begin(), read.unsure.end(), [](const Unsure& a, const Unsure& b) { return a.word.left < b.word.left; });
  std::vector<std::pair<cv::Rect, std::vector<const Unsure*>>> lines;
  for (const auto& u : read.unsure) {
    const cv::Rect b = box_of(u.word);
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
      const cv::Rect& g = l.first;
      const int overlap = std::min(g.y + g.height, b.y + b.height) - std::max(g.y, b.y);
      return overlap * 2 > std::min(g.height, b.height) && b.x - (g.x + g.width) < std::max(g.height, b.height);
    });
    if (it == lines.end()) lines.push_back({b, {&u}});
    else it->first |= b, it->second.push_back(&u);
  }
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (const auto& [g, firsts] : lines) {
    const int m = std::max(4, g.height / 3);
    const cv::Rect box = cv::Rect(g.x - m, g.y - m, g.width + 2 * m, g.height + 2 * m) & cv::Rect(0, 0, ink.cols, ink.rows);
    cv::Mat crop = ink(box).clone();
    api.SetImage(crop.data, crop.cols, crop.rows, 1, int(crop.step));
    api.SetSourceResolution(300);
    std::vector<OcrWord> again;
    bool sure = api.Recognize(nullptr) == 0;
    std::unique_ptr<tesseract::ResultIterator> it(sure ? api.GetIterator() : nullptr);
    if (it) {
      do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        std::unique_ptr<char[]> t(it->GetUTF8Text(tesseract::RIL_WORD));
        OcrWord w;
        w.text = t ? t.get() : "";
        if (!has_letter_or_digit(w.text)) continue;
        w.confidence = it->Confidence(tesseract::RIL_WORD);
        it->BoundingBox(tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom);
        w.left += box.x, w.right += box.x, w.top += box.y, w.bottom += box.y;
        sure = sure && w.confidence >= kUnsureConfidence;
        again.push_back(std::move(w));
      } while (it->Next(tesseract::RIL_WORD));
    }
    if (sure && !again.empty()) {
      for (auto& w : again) {
        if (w.confidence >= kSureConfidence) read.sure.push_back(box_of(w));
        read.words.push_back(std::move(w));
      }
    } else {
      for (const Unsure* u : firsts)
        if (u->kept) read.words.push_back(u->word);
    }
  }
  read.unsure.clear();
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
}

// Tesseract leaves out the point that ends a sentence ("радиусы R2.", "±IT14/2."), now and then even
// inside the box it gives the word. A word with a word before it on its line gets its point back when
// the last blot at its end is one: a small solid dot on the line's foot, within the word's box or
// close after it, in no other word read. Dimension values stand alone and are left as read.
void add_final_points(const cv::Mat& ink, std::vector<OcrWord>& words) {
  const cv::Rect page(0, 0, ink.cols, ink.rows);
  for (auto& w : words) {
    const int h = w.bottom - w.top;
    const auto last = static_cast<unsigned char>(w.text.empty() ? ' ' : w.text.back());
    if (h < 8 || !(std::isalnum(last) || last >= 0x80)) continue;
    const bool follows = std::any_of(words.begin(), words.end(), [&](const OcrWord& o) {
      const int overlap = std::min(o.bottom, w.bottom) - std::max(o.top, w.top);
      return &o != &w && overlap * 2 > std::min(h, o.bottom - o.top) && o.right <= w.left && w.left - o.right < h;
    });
    if (!follows) continue;
    const int from = std::max(w.left, w.right - h / 2);
    const cv::Rect area = cv::Rect(from, w.top, w.right - from + h / 2, h + h / 10) & page;
    if (area.width < 2) continue;
    cv::Mat mask, labels, stats, centroids;
    cv::threshold(ink(area), mask, 127, 255, cv::THRESH_BINARY_INV);
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    // The last blot that starts before a blank's width after the word (not the next word's letter).
    int first = 0;
    for (int i = 1; i < n; ++i) {
      const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
      if (x > 0 && area.x + x <= w.right + h / 3 && (!first || x > stats.at<int>(first, cv::CC_STAT_LEFT))) first = i;
    }
    if (!first) continue;
    const int x = stats.at<int>(first, cv::CC_STAT_LEFT), y = stats.at<int>(first, cv::CC_STAT_TOP);
    const int bw = stats.at<int>(first, cv::CC_STAT_WIDTH), bh = stats.at<int>(first, cv::CC_STAT_HEIGHT);
    const int big = std::max(bw, bh), small = std::min(bw, bh);
    const bool dot = x > 0 && big >= 2 && big >= 0.08 * h && big <= 0.3 * h && small * 10 >= big * 6 &&
                     stats.at<int>(first, cv::CC_STAT_AREA) * 2 >= bw * bh && y >= 0.4 * h && 2 * y + bh >= 1.1 * h &&
                     y + bh <= area.height;
    if (!dot) continue;
    const cv::Point c(area.x + x + bw / 2, area.y + y + bh / 2);
    if (std::none_of(words.begin(), words.end(), [&](const OcrWord& o) { return &o != &w && box_of(o).contains(c); }))
      w.text += '.';
  }
}

// Where the two passes read the same ink (a turned text misread upright as marks, an upright one
// misread turned), the surer reading stays. `sideways` is in the turned picture of `rows` rows.
void settle_overlaps(std::vector<OcrWord>& upright, std::vector<OcrWord>& sideways, int rows) {
  auto back = [rows](const OcrWord& w) { return cv::Rect(w.top, rows - w.right, w.bottom - w.top, w.right - w.left); };
  std::vector<uint8_t> drop_upright(upright.size(), 0), drop_sideways(sideways.size(), 0);
  for (size_t i = 0; i < upright.size(); ++i)
    for (size_t j = 0; j < sideways.size(); ++j) {
      const cv::Rect a = box_of(upright[i]), b = back(sideways[j]);
      const int common = (a & b).area();
      if (common * 10 < std::min(a.area(), b.area()) * 3) continue;
      // A reading that lies within the other and covers less than half of it read a part of that
      // text (the last figures of a turned "⌀25" with the marks beside them as "wn!"): the whole stays.
      const bool a_part = common * 10 >= a.area() * 8 && a.area() * 2 < b.area();
      const bool b_part = common * 10 >= b.area() * 8 && b.area() * 2 < a.area();
      const bool upright_stays = a_part || b_part ? b_part : upright[i].confidence >= sideways[j].confidence;
      (upright_stays ? drop_sideways[j] : drop_upright[i]) = 1;
    }
  auto keep = [](std::vector<OcrWord>& words, const std::vector<uint8_t>& drop) {
    std::vector<OcrWord> kept;
    for (size_t i = 0; i < words.size(); ++i)
      if (!drop[i]) kept.push_back(std::move(words[i]));
    words = std::move(kept);
  };
  keep(upright, drop_upright), keep(sideways, drop_sideways);
}

// A word in ASCII with three Latin letters or more (a designation "OPB.100.200" among them).
bool latin_word(const std::string& s) {
  const auto letters = std::count_if(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  return letters >= 3 && std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
// A word with Cyrillic letters and no Latin ones.
bool cyrillic_word(const std::string& s) {
  const bool latin = std::any_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  return !latin && (s.find('\xD0') != std::string::npos || s.find('\xD1') != std::string::npos);
}

// `s` with the Cyrillic letters that look like Latin ones written in Latin.
std::string latin_shapes(const std::string& s) {
  static const std::pair<const char*, char> same[] = {
      {"А", 'A'}, {"В", 'B'}, {"Е", 'E'}, {"К", 'K'}, {"М", 'M'}, {"Н", 'H'}, {"О", 'O'}, {"Р", 'P'}, {"С", 'C'},
      {"Т", 'T'}, {"Х", 'X'}, {"а", 'a'}, {"е", 'e'}, {"о", 'o'}, {"р", 'p'}, {"с", 'c'}, {"у", 'y'}, {"х", 'x'}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [cyr, lat] : same)
      if (s.compare(i, 2, cyr) == 0) {
        out += lat, i += 2, done = true;
        break;
      }
    if (!done) out += s[i++];
  }
  return out;
}

// Words with three Latin letters or more read once more with the Russian data alone: with both
// languages loaded Tesseract takes a Russian word set large (a title, "Корпус") for a Latin look-alike
// ("Kopnyc") and a designation for its look-alike ("OPB.100.200"). The Russian reading stays when it
// has no Latin letter and is at least as sure, or is the same word in letters of the same shape.
void reread_latin_words(std::vector<OcrWord>& words, const cv::Mat& ink, const std::string& dir) {
  std::unique_ptr<tesseract::TessBaseAPI> rus;
  for (auto& w : words) {
    if (!latin_word(w.text)) continue;
    if (!rus) {
      rus = std::make_unique<tesseract::TessBaseAPI>();
      if (rus->Init(dir.c_str(), "rus", tesseract::OEM_LSTM_ONLY) != 0) return;
      rus->SetVariable("debug_file", "/dev/null");
      rus->SetPageSegMode(tesseract::PSM_SINGLE_WORD);
    }
    const int m = std::max(4, (w.bottom - w.top) / 3);
    const cv::Rect box = cv::Rect(w.left - m, w.top - m, w.right - w.left + 2 * m, w.bottom - w.top + 2 * m) &
                         cv::Rect(0, 0, ink.cols, ink.rows);
    if (box.empty()) continue;
    cv::Mat crop = ink(box).clone();
    rus->SetImage(crop.data, crop.cols, crop.rows, 1, int(crop.step));
    rus->SetSourceResolution(300);
    std::unique_ptr<char[]> t(rus->GetUTF8Text());
    if (!t) continue;
    std::string text = t.get();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (cyrillic_word(text) && (float(rus->MeanTextConf()) >= w.confidence || latin_shapes(text) == w.text))
      w.text = text;
  }
  if (rus) rus->End();
}

// Single figures standing alone (the 8 of a short dimension) that sparse text passes over: the
// letter-sized blots no word of either pass covers, taken in rows of near neighbours, each row read as
// one word. Only readings holding a digit and read surely stay: a lone mark is no text.
void read_lone_figures(tesseract::TessBaseAPI& api, const cv::Mat& ink, const std::vector<OcrWord>& upright,
                       const std::vector<OcrWord>& sideways, std::vector<OcrWord>& out) {
  cv::Mat mask, labels, stats, centroids;
  cv::threshold(ink, mask, 127, 255, cv::THRESH_BINARY_INV);
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  std::vector<cv::Rect> covered;
  for (const auto& w : upright) covered.push_back(box_of(w));
  for (const auto& w : sideways)  // back from the turned picture
    covered.push_back(cv::Rect(w.top, ink.rows - w.right, w.bottom - w.top, w.right - w.left));
  std::vector<cv::Rect> lone;
  for (int i = 1; i < n; ++i) {
    const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                     stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if (r.height < 0.7 * kOcrCapHeight || r.height > 1.5 * kOcrCapHeight || r.width > 1.2 * kOcrCapHeight) continue;
    const cv::Point c(r.x + r.width / 2, r.y + r.height / 2);
    if (std::any_of(covered.begin(), covered.end(), [&](const cv::Rect& b) { return b.contains(c); })) continue;
    lone.push_back(r);
  }
  std::sort(lone.begin(), lone.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
  std::vector<cv::Rect> rows;
  for (const auto& r : lone) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const cv::Rect& g) {
      const int overlap = std::min(g.y + g.height, r.y + r.height) - std::max(g.y, r.y);
      return overlap * 2 > r.height && r.x - (g.x + g.width) < kOcrCapHeight / 2;
    });
    if (it == rows.end()) rows.push_back(r);
    else *it |= r;
  }
  api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
  for (const auto& g : rows) {
    const int m = int(kOcrCapHeight / 2);
    const cv::Rect box = cv::Rect(g.x - m, g.y - m, g.width + 2 * m, g.height + 2 * m) & cv::Rect(0, 0, ink.cols, ink.rows);
    cv::Mat crop = ink(box).clone();
    api.SetImage(crop.data, crop.cols, crop.rows, 1, int(crop.step));
    api.SetSourceResolution(300);
    std::unique_ptr<char[]> t(api.GetUTF8Text());
    if (!t || api.MeanTextConf() < int(kSureConfidence)) continue;
    std::string text = t.get();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '.'; }))
      continue;
    out.push_back({text, g.x, g.y, g.x + g.width, g.y + g.height, float(api.MeanTextConf())});
  }
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace

std::string ocr_languages() {
  const std::string dir = tessdata_dir();
  // "ru-RU" and "ru" name the same data.
  if (has_language(dir, "rus")) return has_language(dir, "eng") ? "rus+eng" : "rus";
  if (has_language(dir, "eng")) return "eng";
  std::string own = profile_language();
  if (!own.empty() && has_language(dir, own)) return own;
  return "";
}

std::string recognize_text(const std::string& path) {
  if (facility_off(FacilityKind::Ocr)) return "";
  try {
    wait_ocr_delay();
    const std::string langs = ocr_languages();
    if (langs.empty() || !is_regular_file(path)) return "";
    cv::Mat img = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (img.empty()) return "";
    tesseract::TessBaseAPI api;
    if (api.Init(tessdata_dir().c_str(), langs.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return "";
    api.SetVariable("debug_file", "/dev/null");  // its notes ("Empty page!!") are no output of ours
    OcrPicture pic = prepare_for_ocr(img);
    if (pic.ink.empty()) return "";
    // A drawing's texts are scattered: sparse text finds them without taking the sheet for columns.
    api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    Read upright = read_words(api, pic.ink, pic.diameters);
    reread_unsure(api, pic.ink, upright);
    // Texts along vertical dimension lines read upwards: what the first pass did not read surely,
    // turned a quarter clockwise, is read once more.
    cv::Mat rest = pic.ink.clone();
    for (const auto& b : upright.sure) rest(b & cv::Rect(0, 0, rest.cols, rest.rows)).setTo(255);
    cv::Mat turned;
    cv::rotate(rest, turned, cv::ROTATE_90_CLOCKWISE);
    // A point (x, y) of the copy is (rows - 1 - y, x) in the turned picture.
    std::vector<cv::Rect> turned_signs;
    for (const auto& d : pic.turned_diameters)
      turned_signs.push_back(cv::Rect(pic.ink.rows - d.y - d.height, d.x, d.height, d.width));
    Read sideways = read_words(api, turned, turned_signs);
    reread_unsure(api, turned, sideways);
    settle_overlaps(upright.words, sideways.words, pic.ink.rows);
    read_lone_figures(api, pic.ink, upright.words, sideways.words, upright.words);
    add_final_points(pic.ink, upright.words);
    api.End();
    if (langs.find("rus") != std::string::npos && langs != "rus") {
      reread_latin_words(upright.words, pic.ink, tessdata_dir());
      reread_latin_words(sideways.words, turned, tessdata_dir());
    }
    std::string text = joined(text_lines(std::move(upright.words))) + joined(text_lines(std::move(sideways.words)));
    return drawing_marks(latin_fits(text));
  } catch (...) {
    return "";
  }
}

std::string recognize_text_within(const std::string& path, std::chrono::milliseconds deadline) {
  struct Outcome {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::string text;
  };
  bool expected = false;
  if (!g_worker_running.compare_exchange_strong(expected, true)) return "";
  auto outcome = std::make_shared<Outcome>();
  try {
    std::thread([outcome, path] {
      std::string text = recognize_text(path);
      {
        std::lock_guard<std::mutex> lock(outcome->m);
        outcome->text = std::move(text);
        outcome->done = true;
        g_worker_running.store(false);
      }
      outcome->cv.notify_all();
    }).detach();
  } catch (...) {
    g_worker_running.store(false);
    return "";
  }
  std::unique_lock<std::mutex> lock(outcome->m);
  if (!outcome->cv.wait_for(lock, deadline, [&] { return outcome->done; })) return "";
  return outcome->text;
}

int ocr_workers_running() { return g_worker_running.load() ? 1 : 0; }

}  // namespace orvela::sheetlens
