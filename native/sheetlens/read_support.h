// SPDX-License-Identifier: MIT
// What the drawing readers (the files, the host's drawings, the zoom) share: the formats each reads,
// the checked absolute path of a drawing, the run of MuPDF, OpenCV and Tesseract work without the GIL
// with its errors raised by the one error map, OCR of a picture, and the frame and closing keys of the
// record every reader answers. Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetlens/pictures.h"

namespace orvela::sheetlens {

namespace py = pybind11;

// The extensions (point included, lower case) of the vector drawings the host reads, of PDF files and of
// pictures.
extern const std::vector<std::string> kVectorCadExts;
extern const std::vector<std::string> kPdfExts;
extern const std::vector<std::string> kImageExts;

bool in_set(const std::vector<std::string>& set, const std::string& ext);

// How long OCR may take when an event loop runs on the calling thread (it must not stall the loop).
constexpr auto kOcrDeadlineInLoop = std::chrono::milliseconds(10'000);

inline py::str empty_str() { return py::str(""); }

// A str as UTF-8 (pybind11's cast: UnicodeEncodeError for a lone surrogate).
inline std::string utf8(py::handle s) { return s.cast<std::string>(); }

// MuPDF's text as a trimmed str; a code point UTF-8 cannot carry (a lone surrogate of a broken font map)
// becomes U+FFFD rather than failing the page.
py::str stripped(const std::string& utf8);

// The absolute form of a drawing path. A NUL in it is refused as the file calls of the interpreter
// refuse it (ValueError): the C++ file calls would see the path cut there, and the format be taken from
// the rest. A path given as bytes is refused as the modelling tools refuse it (TypeError: no reader
// takes it as text).
std::string absolute_path(py::handle file_path);

// The PDF readers' first step: ImportError when a test has switched MuPDF off.
void require_mupdf();

// FileNotFoundError naming the path when no regular file is there.
void require_drawing_file(const std::string& abs_path);

// Raises the C++ error `failure` of the readers as its Python error, by the one error map; the picture
// reader's kinds are its FileNotFound and OS kinds.
[[noreturn]] void raise_reader_error(std::exception_ptr failure);

// Runs `work` without the GIL; an error it throws is raised, with the GIL back, by raise_reader_error.
template <class F>
auto without_gil(F&& work) -> decltype(work()) {
  std::exception_ptr failure;
  using R = decltype(work());
  std::optional<R> result;
  {
    py::gil_scoped_release release;
    try {
      result.emplace(work());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) raise_reader_error(failure);
  return std::move(*result);
}

// The text OCR reads in a picture, "" when it reads none or the path cannot be taken (a Python error
// reading it). Within a running event loop the recognition is given kOcrDeadlineInLoop.
py::str try_windows_ocr(py::handle image_path);

// {"width", "height"} of a picture.
py::dict size_record(const PixelSize& s);

// The record's opening keys: its source type and file path.
py::dict frame(const char* source_type, const std::string& file_path);

// The record's closing keys, common to every reader: the tokens of its text, its pictures and its hint.
py::dict finish_record(py::dict out, py::handle text, py::list rendered, const char* hint);

// An integer argument as Python's index protocol takes it: int and bool, not text or a fraction
// (TypeError otherwise).
long long index_value(py::handle v);

}  // namespace orvela::sheetlens
