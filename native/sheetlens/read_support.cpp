// SPDX-License-Identifier: MIT
#include "sheetlens/read_support.h"

#include <algorithm>

#include "common/errors.h"
#include "sheetlens/drawing_files.h"
#include "sheetlens/facilities.h"
#include "sheetlens/ocr.h"
#include "sheetlens/tokens.h"
#include "tooling/py_errors.h"

namespace orvela::sheetlens {

using pytool::raise_python;

// Helpers shared by the drawing readers: they check paths and formats, turn C++ failures into
// Python errors, run OCR and build parts of the result record. absolute_path comes first, since
// the file check and the OCR work on its result. frame opens a record and finish_record closes it.
const std::vector<std::string> kVectorCadExts{".cdw", ".frw", ".dxf", ".dwg"};
const std::vector<std::string> kPdfExts{".pdf"};
const std::vector<std::string> kImageExts{".png", ".jpg", ".jpeg", ".webp", ".bmp", ".tif", ".tiff"};

// The comparison is exact, so the caller lower-cases the extension first: ".PDF" is not found in a
// list holding ".pdf".
bool in_set(const std::vector<std::string>& set, const std::string& ext) {
  return std::find(set.begin(), set.end(), ext) != set.end();
}

py::str stripped(const std::string& utf8) {
  PyObject* o = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o).attr("strip")();
}

std::string absolute_path(py::handle file_path) {
  // abspath also takes path-like objects and answers bytes with bytes, so the type is checked on
  // its result rather than on the argument.
  py::object absolute = py::module_::import("os.path").attr("abspath")(file_path);
  if (!PyUnicode_Check(absolute.ptr())) throw py::type_error("file_path must be text, not bytes");
  std::string path = utf8(absolute);
  if (path.find('\0') != std::string::npos) raise_python(PyExc_ValueError, "embedded null byte");
  return path;
}

void require_mupdf() {
  if (facility_off(FacilityKind::MuPdf)) raise_python(PyExc_ImportError, "Не удалось загрузить библиотеку MuPDF.");
}

void require_drawing_file(const std::string& abs_path) {
  if (!is_regular_file(abs_path)) raise_python(PyExc_FileNotFoundError, "Файл чертежа не найден: " + abs_path);
}

[[noreturn]] void raise_reader_error(std::exception_ptr failure) {
  try {
    // Two levels are needed: a KindFailure thrown by an inner handler lands in the outer one, so
    // current_python_error runs while the translated exception is the current one. Other
    // exceptions pass the inner handlers unchanged.
    try {
      std::rethrow_exception(failure);
    } catch (const PictureMissing& e) {
      throw KindFailure(ErrorKind::FileNotFound, e.what());
    } catch (const PictureError& e) {
      throw KindFailure(ErrorKind::OS, e.what());
    }
  } catch (...) {
    throw pytool::current_python_error();
  }
}

namespace {

bool event_loop_running() {
  py::object loop = py::module_::import("asyncio").attr("_get_running_loop")();
  return !loop.is_none();
}

}  // namespace

py::str try_windows_ocr(py::handle image_path) {
  try {
    std::string path = absolute_path(image_path);
    // Asked while the GIL is still held, because the query calls Python; the scope below handles
    // only C++ values.
    bool in_loop = event_loop_running();
    std::string text;
    {
      py::gil_scoped_release release;
      text = in_loop ? recognize_text_within(path, kOcrDeadlineInLoop) : recognize_text(path);
    }
    return py::str(text);
  } catch (const py::error_already_set&) {
    return empty_str();
  }
}

py::dict size_record(const PixelSize& s) {
  py::dict d;
  d["width"] = s.width;
  d["height"] = s.height;
  return d;
}

py::dict frame(const char* source_type, const std::string& file_path) {
  py::dict d;
  d["source_type"] = source_type;
  d["file_path"] = py::str(file_path);
  return d;
}

// `out` is another reference to the caller's dict, not a copy, so the keys are added to that same
// record.
py::dict finish_record(py::dict out, py::handle text, py::list rendered, const char* hint) {
  out["extracted_tokens"] = extract_engineering_tokens(text);
  out["rendered_images"] = rendered;
  out["reconstruction_hint"] = hint;
  return out;
}

long long index_value(py::handle v) {
  py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  // PyNumber_Index returns null with the Python error already set, which is passed on as it is.
  if (!n) throw py::error_already_set();
  return n.cast<long long>();
}

}  // namespace orvela::sheetlens
