// SPDX-License-Identifier: MIT
#include "sheetlens/zoom.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "sheetlens/drawing_files.h"
#include "sheetlens/pdf_reader.h"
#include "sheetlens/pictures.h"
#include "sheetlens/read_support.h"
#include "sheetlens/tokens.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace orvela::sheetlens {

using pytool::raise_python;
using pytool::ToolResult;

namespace {

// Cuts a percentage region out of a drawing, saves it as a PNG and returns its path, size and
// text. The arguments are checked first, then the extension picks the branch: a PDF page is
// rendered and its own text read, while a picture is cropped, saved and passed to OCR. Both
// branches fill the same three variables, from which the answer is built.
double region_percent(py::handle v, const char* name) {
  double x = orvela::pytool::py_float(v);
  // Clamping would let nan through, and the region test below is false for nan, so it has to be
  // stopped here.
  if (std::isnan(x)) raise_python(PyExc_ValueError, std::string("Значение ") + name + " не является числом (nan).");
  return std::max(std::min(x, 100.0), 0.0);
}

// Drops the fraction, for the file name only: 12.7 gives "12", while region_pct keeps 12.7.
std::string whole(double pct) { return std::to_string(static_cast<long long>(pct)); }

}  // namespace

py::object zoom_drawing_region(py::handle file_path, py::handle x1_obj, py::handle y1_obj, py::handle x2_obj,
                               py::handle y2_obj, py::handle page_obj, py::handle zoom_obj) {
  const std::string abs_path = absolute_path(file_path);
  require_drawing_file(abs_path);
  const double x1 = region_percent(x1_obj, "x1_pct"), y1 = region_percent(y1_obj, "y1_pct");
  const double x2 = region_percent(x2_obj, "x2_pct"), y2 = region_percent(y2_obj, "y2_pct");
  // Tested after clamping: 10 to 11 is refused, 10 to 11.5 passes, and 120 to 150 fails because
  // both ends become 100.
  if (x2 <= x1 + 1.0 || y2 <= y1 + 1.0)
    raise_python(PyExc_ValueError, "Некорректные границы региона: требуется x2_pct > x1_pct и y2_pct > y1_pct.");
  const double zoom = orvela::pytool::py_float(zoom_obj);
  if (std::isnan(zoom)) raise_python(PyExc_ValueError, "Значение zoom не является числом (nan).");
  const std::string ext = utf8(py::module_::import("os.path").attr("splitext")(py::str(abs_path))[py::int_(1)].attr("lower")());
  const bool is_pdf = in_set(kPdfExts, ext);
  long long page_arg = 1;
  // Converted only for a PDF, so a picture's page argument is never looked at. It needs the GIL,
  // hence its place before the rendering.
  if (is_pdf) page_arg = py::int_(py::module_::import("builtins").attr("int")(page_obj)).cast<long long>();
  const std::string dir = without_gil([] { return drawings_dir(); });
  const std::string base = base_name(abs_path);
  const std::string region = whole(x1) + "_" + whole(y1) + "_" + whole(x2) + "_" + whole(y2);

  std::string out_path;
  PixelSize size;
  py::object region_text;
  if (is_pdf) {
    struct Zoomed {
      PdfPicture pic;
      std::string text;
      int page;
    };
    // Zoom 2 gives 400 dpi; zoom 1 is raised from 200 to 220, and zoom 3 is cut from 600 to 520.
    const double dpi = std::max(std::min(zoom * 200.0, 520.0), 220.0);
    require_mupdf();
    Zoomed z = without_gil([&] {
      std::unique_ptr<PdfDocument> doc;
      try {
        doc = std::make_unique<PdfDocument>(abs_path);
      } catch (const PdfError& e) {
        throw std::runtime_error("Не удалось открыть PDF-файл '" + abs_path + "': " + e.what());
      }
      long long count = doc->page_count();
      // Turns the 1-based page into an index within the document: of three pages, page 0 gives
      // index 0 and page 9 gives index 2.
      long long index = std::max(std::min(page_arg - 1, count - 1), 0LL);
      PdfRect r = doc->page_bound(int(index));
      const double w = r.x1 - r.x0, h = r.y1 - r.y0;
      // The page's origin need not be zero, so its corner is added: with x0 = 10 and a width of
      // 600, 25 % falls at 160.
      PdfRect clip{r.x0 + w * (x1 / 100), r.y0 + h * (y1 / 100), r.x0 + w * (x2 / 100), r.y0 + h * (y2 / 100)};
      Zoomed out{doc->render_png(int(index), dpi, &clip), doc->text(int(index), &clip), int(index) + 1};
      doc.reset();
      return out;
    });
    out_path = dir + "/" + base + "_p" + std::to_string(z.page) + "_zoom_" + region + ".png";
    without_gil([&] {
      write_file_replacing(out_path, z.pic.png);
      // without_gil stores the result in an optional, which cannot hold void, so the lambda
      // returns a dummy value.
      return 0;
    });
    size = {z.pic.width, z.pic.height};
    region_text = normalize_gost_pdf_text(stripped(z.text));
  } else {
    // Zoom 0.5 becomes 1 and zoom 5 becomes 3.
    const double scale = std::max(std::min(zoom, 3.0), 1.0);
    out_path = dir + "/" + base + "_zoom_" + region + ".png";
    size = without_gil([&] {
      ZoomedPicture z = zoom_picture_region(abs_path, x1, y1, x2, y2, scale);
      write_file_replacing(out_path, z.png);
      return z.size;
    });
    // OCR reads the saved crop, so the file must be written before this call.
    region_text = normalize_gost_pdf_text(try_windows_ocr(py::str(out_path)));
  }
  py::list pct;
  for (double v : {x1, y1, x2, y2}) pct.append(v);
  return ToolResult("ok")
      .set("image_path", py::str(out_path))
      .set("region_pct", pct)
      .set("image_size_px", size_record(size))
      .set("region_text", region_text)
      .dict();
}

}  // namespace orvela::sheetlens
