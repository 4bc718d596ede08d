// SPDX-License-Identifier: MIT
// Local OCR of a drawing picture on Tesseract with its Russian and English data. The language choice
// follows the usual preference "ru-RU", "ru", "en-US": Russian takes English and Russian together (a
// drawing mixes both), English alone English; when neither is installed, the profile's language from
// LANG. Missing data, a missing or unreadable file and a failed recognition all give "" and never throw.
//
// A recognition with a deadline runs on a worker thread of its own that touches no Python object. When
// the deadline passes, the caller gets "" at once and the worker finishes alone; while such a worker is
// still running no second one is started (the caller then gets "" at once), so a stuck recognition can
// never pile up threads.
#pragma once

#include <chrono>
#include <string>

namespace orvela::sheetlens {

// The Tesseract language set the preference chooses, "" when no data for it is installed.
std::string ocr_languages();

// The text of the picture at `path`, "" when there is none or anything fails: the OCR's own copy of it
// (ocr_picture.h) read as sparse text upright and turned a quarter, the words read unsurely once more
// as a line of their own, lone figures one by one, a sentence's last point that Tesseract left out
// found by its shape, the words put into the drawing's lines (ocr_lines.h), fits in Latin (latin_fits) and marks as drawn
// (drawing_marks). Blocks its thread.
std::string recognize_text(const std::string& path);

// recognize_text on a worker thread, waiting at most `deadline`; "" after the deadline.
std::string recognize_text_within(const std::string& path, std::chrono::milliseconds deadline);

// The number of recognitions of recognize_text_within still running on their worker (0 or 1).
int ocr_workers_running();

}  // namespace orvela::sheetlens
