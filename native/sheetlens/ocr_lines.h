// SPDX-License-Identifier: MIT
// The OCR's words put back into the lines of text a drawing holds. A drawing's texts stand apart from
// each other (a dimension here, a note there, a title in its cell), so two words belong to one line
// only when they sit on the same row and close together: further apart than a few spaces they are two
// texts, and are given as two lines, so that a note never runs into the next dimension. Plain C++.
#pragma once

#include <string>
#include <vector>

namespace orvela::sheetlens {

// One recognised word and its box, in points of the picture it was read from.
struct OcrWord {
  std::string text;
  int left = 0, top = 0, right = 0, bottom = 0;
  float confidence = 0;  // Tesseract's, 0..100
};

// The lines the words make, top to bottom and left to right, each its words joined by one blank; a
// word "⌀" stands right before the number after it.
std::vector<std::string> text_lines(std::vector<OcrWord> words);

}  // namespace orvela::sheetlens
