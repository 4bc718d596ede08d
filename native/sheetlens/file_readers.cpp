// SPDX-License-Identifier: MIT
#include "sheetlens/file_readers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "sheetlens/drawing_files.h"
#include "sheetlens/pdf_reader.h"
#include "sheetlens/pictures.h"
#include "sheetlens/read_support.h"
#include "sheetlens/tokens.h"
#include "tooling/py_errors.h"

namespace orvela::sheetlens {

using pytool::raise_python;

namespace {

constexpr int kMaxPdfPages = 50;
// Counts kept blocks per page; blank ones do not use it up.
constexpr int kMaxTextBlocks = 120;

const char* const kPdfHint =
    "Внимательно изучи приложенное изображение чертежа и извлечённые текстовые блоки/размеры: 1) Определи тип "
    "детали (тело вращения с осью -> revolve_sketch, призматическая/плита/фланец -> extrude_sketch). 2) Сопоставь "
    "главный вид, вид сверху и вид слева/разрез. 3) Построй базовое тело, затем добавь вырезы, отверстия "
    "(create_hole), фаски (apply_chamfer), скругления (apply_fillet) и резьбу (add_thread). 4) В конце вызови "
    "render_model_preview и get_mass_properties для самопроверки.";

const char* const kImageHint =
    "СТРОГИЙ ИНЖЕНЕРНЫЙ АЛГОРИТМ ПОСТРОЕНИЯ 3D ПО ЧЕРТЕЖУ (С ПРИВЯЗКАМИ ОТ ОПОРНЫХ ЭЛЕМЕНТОВ):\n"
    "1) ДЕКОМПОЗИЦИЯ И РАЗМЕРНЫЕ ЦЕПИ: Выпиши все размеры с чертежа (L×W×H, толщины плит, радиусы R, диаметры Ø, "
    "ширины/глубины пазов и ОТСТУПЫ от краёв) и проверь их суммы ДО первого вызова!\n"
    "2) СТРОЙ С ОТНОСИТЕЛЬНЫМИ ПРИВЯЗКАМИ (НЕ считай координаты всех элементов в уме!):\n"
    "   • Первая плита: `add_box_3d(x=0, y=0, z=0, dx=..., dy=..., dz=..., operation_name='Плита')`;\n"
    "   • Стойки, башни, крышки, пазы на точном расстоянии от краёв: `place_box_relative(dx, dy, dz, ref='Плита'|"
    "'Башня', align_x='center'|'min'|'max'|'from_min'|'from_max'|'on_top', offset_x=..., ..., cut=False|True)`;\n"
    "   • Ушки/проушины, отверстия с отступами от краёв, арочные туннели: `place_cylinder_relative(diameter, "
    "axis='X'|'Y'|'Z', ref='...', align_x=..., offset_x=..., cut=False|True, through_all=...)`;\n"
    "   • Наклонные рёбра жёсткости: `add_rib_3d(thickness, run, rise, side='-X'|'+X'|'-Y'|'+Y', ref='Башня', "
    "align_perp='center')`;\n"
    "   • Следи за `bodies_count` (должно быть 1!) и `volume_delta_mm3` (у вырезов должно быть < 0!).\n"
    "3) 4-ВИДОВАЯ САМОПРОВЕРКА: Вызови `render_quad_view_preview`, сверь Профиль XZ, Торец YZ, Вид сверху XY, 3D "
    "Изометрию и `feature_layout` с исходным чертежом; при расхождении сразу исправь (`delete_feature`/"
    "`reset_part`).";

// Turns the caller's page limit into 1 to 50: 0 and -3 give 1, 12 stays 12, 60 raises ValueError.
// The upper check comes before the cast to int, so a huge value cannot wrap.
int pdf_page_limit(py::handle max_pages) {
  long long v = index_value(max_pages);
  if (v > kMaxPdfPages)
    raise_python(PyExc_ValueError, "max_pdf_pages не может быть больше " + std::to_string(kMaxPdfPages) + " (получено " +
                                   std::to_string(v) + ").");
  return int(std::max(1LL, v));
}

// Holds plain C++ values, so a page can be filled without the GIL and turned into Python objects
// afterwards.
struct RenderedPage {
  CleanedPicture cleaned;
  std::optional<std::string> crop;
  std::string text;
  std::vector<PdfTextBlock> blocks;
};

}  // namespace

// Checks the arguments, opens the file, then handles page after page: pictures and text are taken
// without the GIL, and the page's record is built with it. An error on one page ends the whole
// read.
py::dict analyze_pdf_drawing(py::handle abs_path_obj, py::handle max_pages, py::handle dpi_obj) {
  const std::string abs_path = utf8(abs_path_obj);
  const int limit = pdf_page_limit(max_pages);
  const long long dpi = index_value(dpi_obj);
  if (dpi <= 0) raise_python(PyExc_ValueError, "dpi должно быть больше 0 (получено " + std::to_string(dpi) + ").");
  // Comes after the argument checks, so a bad limit or dpi raises ValueError even when MuPDF is
  // off.
  require_mupdf();

  // A failed opening is reworded here to name the file. A PdfError from the later page calls is
  // not caught in this function.
  std::unique_ptr<PdfDocument> doc = without_gil([&] {
    try {
      return std::make_unique<PdfDocument>(abs_path);
    } catch (const PdfError& e) {
      throw std::runtime_error("Не удалось открыть PDF-файл '" + abs_path + "': " + e.what());
    }
  });
  const std::string dir = without_gil([] { return drawings_dir(); });
  const std::string base = base_name(abs_path);
  // A 2-page file with a limit of 3 reads 2 pages, an 80-page file reads 3. The same number goes
  // into the record as total_pages.
  const int pages = std::min(limit, without_gil([&] { return doc->page_count(); }));

  py::list rendered, page_records, page_texts;
  for (int i = 0; i < pages; ++i) {
    RenderedPage page = without_gil([&] {
      RenderedPage r;
      // The pixel buffer is lent to write_page_pictures by pointer, so this object has to live
      // until that call returns.
      PdfPicture pic = doc->render_pixels(i, double(dpi));
      std::string page_path = dir + "/" + base + "_page" + std::to_string(i + 1) + ".png";
      // The page's pixels are still at hand: clean and crop them without decoding the files again.
      auto done = write_page_pictures({pic.width, pic.height, pic.rgb.data()}, page_path);
      r.cleaned = std::move(done.cleaned);
      r.crop = std::move(done.crop);
      r.text = doc->text(i);
      r.blocks = doc->blocks(i);
      return r;
    });
    // The crop goes in ahead of its full page, so the picture list runs crop, page, crop, page.
    if (page.crop) rendered.append(py::str(*page.crop));
    rendered.append(py::str(page.cleaned.path));

    py::str text = normalize_gost_pdf_text(stripped(page.text));
    py::list blocks;
    for (const auto& b : page.blocks) {
      py::str t = stripped(b.text);
      // Blank blocks are skipped before the cap is tested, so up to 120 blocks with text are kept
      // however many blank ones lie between them.
      if (PyUnicode_GetLength(t.ptr()) == 0) continue;
      if (blocks.size() == size_t(kMaxTextBlocks)) break;
      py::dict rec;
      py::list box;
      // The box is written as x0, y0, x1, y1, each rounded to one decimal.
      for (double v : {b.bbox.x0, b.bbox.y0, b.bbox.x1, b.bbox.y1}) box.append(orvela::py_round(v, 1));
      rec["bbox"] = box;
      rec["text"] = normalize_gost_pdf_text(t);
      blocks.append(rec);
    }
    // OCR runs just for a page whose vector text is empty. It reads the crop when there is one,
    // else the full page, and an empty answer leaves the text as "".
    if (PyUnicode_GetLength(text.ptr()) == 0) {
      py::str ocr = normalize_gost_pdf_text(try_windows_ocr(py::str(page.crop ? *page.crop : page.cleaned.path)));
      if (PyUnicode_GetLength(ocr.ptr()) > 0) text = ocr;
    }
    // Pages without text are left out, so the joined text below gets no blank lines from them.
    if (PyUnicode_GetLength(text.ptr()) > 0) page_texts.append(text);

    py::dict rec;
    rec["page_number"] = i + 1;
    rec["image_path"] = py::str(page.cleaned.path);
    // The key is present for each page and holds None when there is no crop.
    rec["views_crop_path"] = page.crop ? py::object(py::str(*page.crop)) : py::object(py::none());
    rec["image_size_px"] = size_record(page.cleaned.size);
    rec["text"] = text;
    rec["text_blocks"] = blocks;
    page_records.append(rec);
  }
  {
    // Destroying the document calls into MuPDF, so it is done here without the GIL and not left to
    // the end of the function.
    py::gil_scoped_release release;
    doc.reset();
  }

  py::dict out = frame("pdf_blueprint", abs_path);
  out["total_pages"] = pages;
  out["pages"] = page_records;
  return finish_record(out, py::str("\n").attr("join")(page_texts), rendered, kPdfHint);
}

py::dict analyze_image_drawing(py::handle abs_path_obj) {
  const std::string abs_path = utf8(abs_path_obj);
  // The crop is taken from the cleaned picture and not from the source file, so the cleaning has
  // to come first. Both results are plain C++ values that pass back over the GIL boundary.
  auto [cleaned, crop] = without_gil([&] {
    CleanedPicture c = normalize_blueprint_image(abs_path);
    return std::make_pair(c, crop_blueprint_views_area(c.path));
  });
  // A picture has no text layer, so OCR is tried each time, on the crop if there is one. Its
  // normalized text fills ocr_text and is also the text handed to finish_record.
  py::str ocr = normalize_gost_pdf_text(try_windows_ocr(py::str(crop ? *crop : cleaned.path)));
  py::list rendered;
  if (crop) rendered.append(py::str(*crop));
  rendered.append(py::str(cleaned.path));

  py::dict out = frame("raster_image_blueprint", abs_path);
  out["normalized_image_path"] = py::str(cleaned.path);
  out["views_crop_path"] = crop ? py::object(py::str(*crop)) : py::object(py::none());
  out["image_size_px"] = size_record(cleaned.size);
  out["ocr_text"] = ocr;
  return finish_record(out, ocr, rendered, kImageHint);
}

}  // namespace orvela::sheetlens
