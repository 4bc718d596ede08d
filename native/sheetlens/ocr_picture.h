// SPDX-License-Identifier: MIT
// The OCR's own copy of a drawing picture, made ready for Tesseract. A drawing is sparse text among lines:
// the lines, circles and leaders that touch or surround a text make Tesseract read it as a different
// word or not at all, text 3.5 mm high is small at 150 dpi, and a photo brings uneven light and a turn
// of a few degrees. So the copy is lit evenly (the picture divided by its blurred paper), straightened
// by the drawing's long lines, scaled so that capitals stand about kOcrCapHeight points high, made
// black on white, and cleared of long straight lines and of thin rings larger than any letter. The
// picture the caller wrote stays as it is.
#pragma once

#include <opencv2/core.hpp>

namespace orvela::sheetlens {

// The capital height the copy is scaled to, in points: Tesseract's models read best about there.
constexpr double kOcrCapHeight = 30.0;

struct OcrPicture {
  cv::Mat ink;             // 8-bit, black text (0) on white (255)
  double scale = 1;        // copy points per source point
  double turn_degrees = 0; // the turn taken out of the source, anticlockwise
};

// The copy of the 8-bit grey picture `grey`; an empty `ink` when the picture holds no ink.
OcrPicture prepare_for_ocr(const cv::Mat& grey);

// Whether the glyph in `box` of `ink` is a circle crossed by a slash (the diameter sign ⌀, Ø), whatever
// Tesseract read it as (0, O, 2, G, @): it has two holes, one upper left and one lower right of the
// slash, where an 8 or a B has its two one above the other.
bool crossed_circle(const cv::Mat& ink, const cv::Rect& box);

}  // namespace orvela::sheetlens
