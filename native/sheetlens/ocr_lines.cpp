// SPDX-License-Identifier: MIT
#include "sheetlens/ocr_lines.h"

#include <algorithm>

namespace orvela::sheetlens {
namespace {

struct Line {
  std::vector<OcrWord> words;
  int left, top, right, bottom;
  int height() const { return bottom - top; }
};

// Words further apart than this many line heights are two texts.
constexpr double kWordGap = 1.1;

bool joins(const Line& line, const OcrWord& w) {
  const int h = std::max(line.height(), w.bottom - w.top);
  const int overlap = std::min(line.bottom, w.bottom) - std::max(line.top, w.top);
  if (overlap * 2 < std::min(line.height(), w.bottom - w.top)) return false;
  const int gap = std::max(w.left - line.right, line.left - w.right);
  return gap <= kWordGap * h && gap > -h / 2;
}

}  // namespace

std::vector<std::string> text_lines(std::vector<OcrWord> words) {
  std::sort(words.begin(), words.end(), [](const OcrWord& a, const OcrWord& b) { return a.left < b.left; });
  std::vector<Line> lines;
  for (auto& w : words) {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return joins(l, w); });
    if (it == lines.end()) {
      lines.push_back({{}, w.left, w.top, w.right, w.bottom});
      it = lines.end() - 1;
    }
    it->left = std::min(it->left, w.left), it->right = std::max(it->right, w.right);
    it->top = std::min(it->top, w.top), it->bottom = std::max(it->bottom, w.bottom);
    it->words.push_back(std::move(w));
  }
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.top + a.bottom != b.top + b.bottom ? a.top + a.bottom < b.top + b.bottom : a.left < b.left;
  });
  std::vector<std::string> out;
  for (auto& l : lines) {
    // A diameter sign with no number after it is a hole's circle crossed by its dimension line.
    for (size_t k = 0; k < l.words.size();) {
      const bool number_next = k + 1 < l.words.size() && !l.words[k + 1].text.empty() &&
                               l.words[k + 1].text[0] >= '0' && l.words[k + 1].text[0] <= '9';
      if (l.words[k].text == "⌀" && !number_next) l.words.erase(l.words.begin() + long(k));
      else ++k;
    }
    if (l.words.empty()) continue;
    std::string s;
    for (size_t k = 0; k < l.words.size(); ++k) {
      // A diameter sign read as a word of its own belongs to the number after it.
      const bool glued = k > 0 && l.words[k - 1].text == "⌀" && !l.words[k].text.empty() &&
                         l.words[k].text[0] >= '0' && l.words[k].text[0] <= '9';
      s += (k == 0 || glued ? "" : " ") + l.words[k].text;
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace orvela::sheetlens
