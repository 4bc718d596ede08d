// SPDX-License-Identifier: MIT
// The reader's outside facilities (MuPDF, the contrast and sharpening step, the pixel arrays of the
// views crop, OCR) and the test switches that turn each of them off or slow OCR down. Every facility is
// installed wherever the reader is built, so without the switches the paths a reader takes when one is
// missing (a PDF analysis failing with the error of loading MuPDF, pictures without the contrast step,
// no views crop, an empty OCR text) would never run. The switches are off unless a test sets them, and a
// test may set them only with ORVELA_SHEETLENS_TEST_CONTROL=1 in the environment (the binding checks).
// They are process-wide and may be read from any thread.
#pragma once

#include <chrono>

namespace orvela::sheetlens {

enum class FacilityKind { MuPdf, Contrast, CropArrays, Ocr };

// Whether the test switches have turned `kind` off. The crop's pixel arrays serve the contrast step too,
// so turning them off turns that step off as well.
bool facility_off(FacilityKind kind);
void set_facility_off(FacilityKind kind, bool off);

// The delay a test puts before every recognition (0: none). A recognition waiting out its delay ends
// the wait at once when the delay is set back to 0.
void set_ocr_delay(std::chrono::milliseconds delay);
// Waits out the delay, if any; returns early when the delay is ended meanwhile.
void wait_ocr_delay();

// Every switch back off (facilities on, no delay).
void reset_facilities();

}  // namespace orvela::sheetlens
