// SPDX-License-Identifier: MIT
// latin_fits on what Tesseract gives for drawings: fits read with a Cyrillic letter come back in Latin, and
// Russian words, steel grades, threads and designations keep their letters.
#include "sheetlens/ocr_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using orvela::sheetlens::latin_fits;

TEST(LatinFits, FitsComeBackInLatin) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"20Н7", "20H7"},
      {"⌀20Н7", "⌀20H7"},
      {"Ø 8к6 и 12Р9", "Ø 8k6 и 12P9"},
      {"25,5Е10\n", "25,5E10\n"},
      {"(40С11)", "(40C11)"},
      {"20H7", "20H7"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(latin_fits(in), out) << in;
}

TEST(LatinFits, OtherTextsAreKept) {
  const std::vector<std::string> cases = {
      "Сталь 40Х13 ГОСТ 5632-2014",  // chromium, not a fit
      "12Х18Н10Т",                   // a steel grade: the Н is inside the word
      "Ст3 и 09Г2С",
      "М10х1.25",
      "20Н",       // no grade
      "20Н123",    // a grade has at most two digits
      "20Н7а",     // the word goes on
      "а20Н7",     // the word started before the number
      "ОРВ.001.002",
      "",
      "\xff\xfe 20Н",  // bytes of no character stay as they are
  };
  for (const auto& text : cases) EXPECT_EQ(latin_fits(text), text) << text;
}

}  // namespace
