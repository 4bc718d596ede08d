// SPDX-License-Identifier: MIT
// The OCR text as the reader gives it on: Tesseract's text with the letters of fits put back into Latin.
// With the Russian data loaded, Tesseract reads the letter of a fit such as 20H7 as its Cyrillic look-alike
// (20Н7), which neither the tokens nor a reader would take for a fit. Plain C++ over UTF-8 text.
#pragma once

#include <string>

namespace orvela::sheetlens {

// `text` with the fits Tesseract reads with a Cyrillic letter ("20Н7", the Russian data taking the
// letter for its look-alike) written in Latin ("20H7"): a word of a number, one letter that looks like a
// Latin one of a fit, and a grade of one or two digits. Every other text is kept as it is.
std::string latin_fits(const std::string& text);

// `text` with the marks of a drawing that Tesseract reads with a look-alike written as drawn: the
// roughness "Ra 6,3" read as "Ва 6,3" or "Pa 6,3" (a word of two letters before a number), and the
// tolerance "±IT14" read as "+IT14" or "+1T14". Every other text is kept as it is.
std::string drawing_marks(const std::string& text);

}  // namespace orvela::sheetlens
