// SPDX-License-Identifier: MIT
// The readers of drawing files outside the host: a PDF drawing (its pages rendered, cleaned and cropped
// for a vision model, its vector text and text blocks, OCR for a page without text) and a drawing
// picture (cleaned, cropped, read by OCR). Each answers one record (the DrawingAnalysis) whose text
// yields the engineering tokens. Callers hold the GIL; MuPDF, OpenCV and Tesseract run without it.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::sheetlens {

namespace py = pybind11;

// The record of the PDF file `abs_path` (str): its first `max_pages` pages (an index; more than 50 raise
// ValueError, less than 1 read one) rendered at `dpi` (> 0, else ValueError). ImportError when MuPDF is
// off, RuntimeError when the file cannot be opened as PDF.
py::dict analyze_pdf_drawing(py::handle abs_path, py::handle max_pages, py::handle dpi);

// The record of the picture `abs_path` (str). FileNotFoundError when missing, OSError when it is no
// picture, ValueError when it is too large.
py::dict analyze_image_drawing(py::handle abs_path);

}  // namespace orvela::sheetlens
