// SPDX-License-Identifier: MIT
// The OCR's own copy of a drawing picture, made ready for Tesseract. A drawing is sparse text among lines:
// the lines, circles and leaders that touch or surround a text make Tesseract read it as a different
// word or not at all, text 3.5 mm high is small at 150 dpi, and a photo brings uneven light and a turn
// of a few degrees. So the copy is lit evenly (the picture divided by its blurred paper), straightened
// by the drawing's long lines, scaled so that capitals stand about kOcrCapHeight points high, made
// black on white, and cleared of long straight lines and of thin rings larger than any letter. The
// diameter signs, which Tesseract reads as 0, O, 2 or a quote, are found by their shape and their
// places kept, so that what is read there can be written "⌀". The picture the caller wrote stays as it is.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace orvela::sheetlens {

// The capital height the copy is scaled to, in points: Tesseract's models read best about there.
constexpr double kOcrCapHeight = 27.0;

struct OcrPicture {
  cv::Mat ink;             // 8-bit, black text (0) on white (255)
  double scale = 1;        // copy points per source point
  double turn_degrees = 0; // the turn taken out of the source, anticlockwise
  // The boxes of the diameter signs in `ink`: of upright texts, and of texts that read upwards.
  std::vector<cv::Rect> diameters, turned_diameters;
};

// The copy of the 8-bit grey picture `grey`; an empty `ink` when the picture holds no ink.
OcrPicture prepare_for_ocr(const cv::Mat& grey);

// The slant of the glyph in `mask` (8-bit, ink 255) when it is a circle crossed by a slash (⌀, Ø): it
// has two holes, one on each side of the slash, apart along both axes, where an 8 or a B has its two
// one above the other and a 0 or an O one. +1 when the slash rises to the right (upright text), -1
// when it falls (text read upwards), 0 for any other glyph.
int crossed_circle(const cv::Mat& mask);

}  // namespace orvela::sheetlens
