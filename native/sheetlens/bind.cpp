// SPDX-License-Identifier: MIT
// orvela.sheetlens: the drawing reader. It turns a PDF drawing or a drawing picture into one JSON-ready
// record (the DrawingAnalysis) with cleaned PNG pictures for a vision model, and zooms into a region of a
// sheet. The engineering-token patterns are Python regular expressions whose exact semantics (Unicode
// \d, \s, \b, code-point ranges, case folding) the callers rely on, so they run on CPython's own `re`,
// compiled once at load. MuPDF, OpenCV and Tesseract work (pdf_reader, pictures, ocr) runs without the GIL.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/platform.h"
#include "common/replace_file.h"
#include "common/pycompat.h"
#include "tooling/py_attrs.h"
#include "tooling/pytool.h"
#include "sheetlens/drawing_files.h"
#include "sheetlens/facilities.h"
#include "sheetlens/ocr.h"
#include "sheetlens/pdf_reader.h"
#include "sheetlens/pictures.h"
#include "tooling/py_errors.h"

namespace py = pybind11;
namespace sl = orvela::sheetlens;
using orvela::ToolDecl;
using orvela::pytool::ToolResult;

namespace {

// ---- tables ------------------------------------------------------------------------------------------------

const std::vector<std::string> kVectorCadExts{".cdw", ".frw", ".dxf", ".dwg"};
const std::vector<std::string> kPdfExts{".pdf"};
const std::vector<std::string> kImageExts{".png", ".jpg", ".jpeg", ".webp", ".bmp", ".tif", ".tiff"};

bool in_set(const std::vector<std::string>& set, const std::string& ext) {
  return std::find(set.begin(), set.end(), ext) != set.end();
}

constexpr int kMaxPdfPages = 50;
constexpr int kMaxTextBlocks = 120;
constexpr size_t kMaxTokensPerClass = 30;
constexpr auto kOcrDeadlineInLoop = std::chrono::milliseconds(10'000);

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

// ---- engineering tokens --------------------------------------------------------------------------------------

struct TokenClass {
  const char* key;
  const char* pattern;
  bool ignore_case;
};

const TokenClass kTokenClasses[] = {
    {"diameters", R"((?:[⌀ØøФ]|\b[Dd]\s*=?)\s*\d+(?:[.,]\d+)?(?:\s*[A-Za-zА-Яа-я]\d+)?)", false},
    {"radii", R"(\bR\s*\d+(?:[.,]\d+)?\b)", false},
    {"threads", R"(\b[МM]\s*\d+(?:[.,]\d+)?(?:\s*[xх×]\s*\d+(?:[.,]\d+)?)?\b)", false},
    {"chamfers", R"(\b\d+(?:[.,]\d+)?\s*[xх×]\s*45\s*°?)", true},
    {"holes_notes", R"(\b\d+\s*отв\.?[^\n,;]{0,25})", true},
    {"materials_gost",
     R"((?:Сталь|Ст\d+|АМг\d*|Д16Т?|Бр[А-Яа-я0-9]+|Латунь|Чугун|СЧ\d+|Полиамид|Капролон|Фторопласт|ABS|Пластик|ГОСТ\s*\d+[-–]\d+|ТУ\s*\d+[-–\d]+)[^\n]{0,45})",
     false},
};

// The compiled patterns live as long as the process: they are made once, when the module loads, and
// never released, so no Python object is touched after the interpreter has begun to finalise.
struct Patterns {
  py::object gost_diameter;  // the diameter sign stored under Ç/ç by the host's GOST fonts
  py::object stamp_markup;   // the host's cell markup ^(#<n>~<text>)<codes>~, of which the text stays
  std::vector<py::object> classes;
};

Patterns* g_patterns = nullptr;

void compile_patterns() {
  py::module_ re = py::module_::import("re");
  auto* p = new Patterns;
  p->gost_diameter = re.attr("compile")(py::str(R"([Çç](?=\s*\d))"));
  p->stamp_markup = re.attr("compile")(py::str(R"(\^\(#\d+~([^)]+)\)[a-zA-Z0-9_=;]+~)"));
  for (const auto& c : kTokenClasses)
    p->classes.push_back(c.ignore_case ? re.attr("compile")(py::str(c.pattern), re.attr("IGNORECASE"))
                                       : re.attr("compile")(py::str(c.pattern)));
  g_patterns = p;
}

py::str empty_str() { return py::str(""); }

py::str require_text(py::handle raw, const char* what) {
  if (!PyUnicode_Check(raw.ptr()))
    throw py::type_error(std::string(what) + ": ожидается str, получено " + orvela::pytool::py_type_name(raw));
  return py::reinterpret_borrow<py::str>(raw);
}

py::str normalize_gost_pdf_text(py::handle raw) {
  if (raw.is_none()) return empty_str();
  py::str text = require_text(raw, "_normalize_gost_pdf_text");
  if (PyUnicode_GetLength(text.ptr()) == 0) return empty_str();
  py::object replaced = text.attr("replace")(py::str("\u00a0"), py::str(" "));
  return g_patterns->gost_diameter.attr("sub")(py::str("⌀"), replaced);
}

py::dict extract_engineering_tokens(py::handle raw) {
  py::dict out;
  if (raw.is_none()) return out;
  py::str given = require_text(raw, "_extract_engineering_tokens");
  if (PyUnicode_GetLength(given.ptr()) == 0) return out;
  py::str text = normalize_gost_pdf_text(given);
  for (size_t k = 0; k < std::size(kTokenClasses); ++k) {
    py::list items;
    py::set seen;
    for (py::handle m : g_patterns->classes[k].attr("findall")(text)) {
      py::object item = m.attr("strip")();
      if (PyUnicode_GetLength(item.ptr()) == 0 || seen.contains(item)) continue;
      seen.add(item);
      items.append(item);
      if (items.size() == kMaxTokensPerClass) break;
    }
    if (!items.empty()) out[kTokenClasses[k].key] = items;
  }
  return out;
}

// MuPDF's text as a trimmed str; a code point UTF-8 cannot carry (a lone surrogate of a broken font map)
// becomes U+FFFD rather than failing the page.
py::str stripped(const std::string& utf8) {
  PyObject* o = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o).attr("strip")();
}

// ---- paths ----------------------------------------------------------------------------------------------------

std::string utf8(py::handle s) { return s.cast<std::string>(); }

using orvela::pytool::raise_python;

// The absolute form of a drawing path. A NUL in it is refused as the file calls of the interpreter
// refuse it: the C++ file calls would see the path cut there, and the format be taken from the rest.
// A path given as bytes is refused as the modelling tools refuse it (no reader takes it as text).
std::string absolute_path(py::handle file_path) {
  py::object absolute = py::module_::import("os.path").attr("abspath")(file_path);
  if (!PyUnicode_Check(absolute.ptr())) throw py::type_error("file_path must be text, not bytes");
  std::string path = utf8(absolute);
  if (path.find('\0') != std::string::npos) raise_python(PyExc_ValueError, "embedded null byte");
  return path;
}

// The PDF readers' first step: MuPDF, unless a test has switched it off.
void require_mupdf() {
  if (sl::facility_off(sl::FacilityKind::MuPdf)) raise_python(PyExc_ImportError, "Не удалось загрузить библиотеку MuPDF.");
}

void require_drawing_file(const std::string& abs_path) {
  if (!sl::is_regular_file(abs_path)) raise_python(PyExc_FileNotFoundError, "Файл чертежа не найден: " + abs_path);
}

// Runs `work` without the GIL and turns the C++ errors of the readers into Python's kinds.
template <class F>
auto without_gil(F&& work) -> decltype(work()) {
  std::optional<std::pair<PyObject*, std::string>> failure;
  using R = decltype(work());
  std::optional<R> result;
  {
    py::gil_scoped_release release;
    try {
      result.emplace(work());
    } catch (const sl::PictureMissing& e) {
      failure.emplace(PyExc_FileNotFoundError, e.what());
    } catch (const sl::PictureTooLarge& e) {
      failure.emplace(PyExc_ValueError, e.what());
    } catch (const sl::PictureError& e) {
      failure.emplace(PyExc_OSError, e.what());
    } catch (const std::invalid_argument& e) {
      failure.emplace(PyExc_ValueError, e.what());
    } catch (const std::exception& e) {
      failure.emplace(PyExc_RuntimeError, e.what());
    }
  }
  if (failure) raise_python(failure->first, failure->second);
  return std::move(*result);
}

// ---- OCR --------------------------------------------------------------------------------------------------------

bool event_loop_running() {
  py::object loop = py::module_::import("asyncio").attr("_get_running_loop")();
  return !loop.is_none();
}

py::str try_windows_ocr(py::handle image_path) {
  try {
    std::string path = absolute_path(image_path);
    bool in_loop = event_loop_running();
    std::string text;
    {
      py::gil_scoped_release release;
      text = in_loop ? sl::recognize_text_within(path, kOcrDeadlineInLoop) : sl::recognize_text(path);
    }
    return py::str(text);
  } catch (const py::error_already_set&) {
    return empty_str();
  }
}

// ---- cleaned pictures --------------------------------------------------------------------------------------------

py::dict size_record(const sl::PixelSize& s) {
  py::dict d;
  d["width"] = s.width;
  d["height"] = s.height;
  return d;
}

py::tuple normalize_blueprint_image(py::handle src_path, int max_side) {
  std::string path = utf8(src_path);
  auto cleaned = without_gil([&] { return sl::normalize_blueprint_image(path, max_side); });
  return py::make_tuple(py::str(cleaned.path), size_record(cleaned.size));
}

py::object crop_blueprint_views_area(py::handle norm_png_path) {
  std::string path;
  try {
    path = utf8(norm_png_path);
  } catch (const py::cast_error&) {
    return py::none();
  }
  std::optional<std::string> crop;
  {
    py::gil_scoped_release release;
    crop = sl::crop_blueprint_views_area(path);
  }
  return crop ? py::object(py::str(*crop)) : py::object(py::none());
}

// ---- the readers ----------------------------------------------------------------------------------------------------

py::dict frame(const char* source_type, const std::string& file_path) {
  py::dict d;
  d["source_type"] = source_type;
  d["file_path"] = py::str(file_path);
  return d;
}

// The record's closing keys, common to every reader: the tokens of its text, its pictures and its hint.
py::dict finish_record(py::dict out, py::handle text, py::list rendered, const char* hint) {
  out["extracted_tokens"] = extract_engineering_tokens(text);
  out["rendered_images"] = rendered;
  out["reconstruction_hint"] = hint;
  return out;
}

// An integer argument as Python's index protocol takes it: int and bool, not text or a fraction.
long long index_value(py::handle v) {
  py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  if (!n) throw py::error_already_set();
  return n.cast<long long>();
}

int pdf_page_limit(py::handle max_pages) {
  long long v = index_value(max_pages);
  if (v > kMaxPdfPages)
    raise_python(PyExc_ValueError, "max_pdf_pages не может быть больше " + std::to_string(kMaxPdfPages) + " (получено " +
                                   std::to_string(v) + ").");
  return int(std::max(1LL, v));
}

struct RenderedPage {
  sl::CleanedPicture cleaned;
  std::optional<std::string> crop;
  std::string text;
  std::vector<sl::PdfTextBlock> blocks;
};

py::dict analyze_pdf_drawing(py::handle abs_path_obj, py::handle max_pages, py::handle dpi_obj) {
  const std::string abs_path = utf8(abs_path_obj);
  const int limit = pdf_page_limit(max_pages);
  const long long dpi = index_value(dpi_obj);
  if (dpi <= 0) raise_python(PyExc_ValueError, "dpi должно быть больше 0 (получено " + std::to_string(dpi) + ").");
  require_mupdf();

  std::unique_ptr<sl::PdfDocument> doc = without_gil([&] {
    try {
      return std::make_unique<sl::PdfDocument>(abs_path);
    } catch (const sl::PdfError& e) {
      throw std::runtime_error("Не удалось открыть PDF-файл '" + abs_path + "': " + e.what());
    }
  });
  const std::string dir = without_gil([] { return sl::drawings_dir(); });
  const std::string base = sl::base_name(abs_path);
  const int pages = std::min(limit, without_gil([&] { return doc->page_count(); }));

  py::list rendered, page_records, page_texts;
  for (int i = 0; i < pages; ++i) {
    RenderedPage page = without_gil([&] {
      RenderedPage r;
      sl::PdfPicture pic = doc->render_pixels(i, double(dpi));
      std::string page_path = dir + "/" + base + "_page" + std::to_string(i + 1) + ".png";
      // The page's pixels are still at hand: clean and crop them without decoding the files again.
      auto done = sl::write_page_pictures({pic.width, pic.height, pic.rgb.data()}, page_path);
      r.cleaned = std::move(done.cleaned);
      r.crop = std::move(done.crop);
      r.text = doc->text(i);
      r.blocks = doc->blocks(i);
      return r;
    });
    if (page.crop) rendered.append(py::str(*page.crop));
    rendered.append(py::str(page.cleaned.path));

    py::str text = normalize_gost_pdf_text(stripped(page.text));
    py::list blocks;
    for (const auto& b : page.blocks) {
      py::str t = stripped(b.text);
      if (PyUnicode_GetLength(t.ptr()) == 0) continue;
      if (blocks.size() == size_t(kMaxTextBlocks)) break;
      py::dict rec;
      py::list box;
      for (double v : {b.bbox.x0, b.bbox.y0, b.bbox.x1, b.bbox.y1}) box.append(orvela::py_round(v, 1));
      rec["bbox"] = box;
      rec["text"] = normalize_gost_pdf_text(t);
      blocks.append(rec);
    }
    if (PyUnicode_GetLength(text.ptr()) == 0) {
      py::str ocr = normalize_gost_pdf_text(try_windows_ocr(py::str(page.crop ? *page.crop : page.cleaned.path)));
      if (PyUnicode_GetLength(ocr.ptr()) > 0) text = ocr;
    }
    if (PyUnicode_GetLength(text.ptr()) > 0) page_texts.append(text);

    py::dict rec;
    rec["page_number"] = i + 1;
    rec["image_path"] = py::str(page.cleaned.path);
    rec["views_crop_path"] = page.crop ? py::object(py::str(*page.crop)) : py::object(py::none());
    rec["image_size_px"] = size_record(page.cleaned.size);
    rec["text"] = text;
    rec["text_blocks"] = blocks;
    page_records.append(rec);
  }
  {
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
  auto [cleaned, crop] = without_gil([&] {
    sl::CleanedPicture c = sl::normalize_blueprint_image(abs_path);
    return std::make_pair(c, sl::crop_blueprint_views_area(c.path));
  });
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

// ---- the host's drawings --------------------------------------------------------------------------------------

// A host property, or nothing when the object lacks it. Only a missing member counts as missing: a host
// error while reading the property reaches the caller, so a failing collection ends the read rather than
// being taken for an absent one.
std::optional<py::object> optional_attr(py::handle obj, const char* name) {
  if (obj.is_none()) return std::nullopt;
  try {
    return py::object(obj.attr(name));
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_AttributeError)) return std::nullopt;
    throw;
  }
}

using orvela::pytool::attr_or;

std::string last_error_text(py::handle session) {
  py::object text = session.attr("check_last_error")();
  return text.is_none() ? std::string() : utf8(py::str(text));
}

// A host value that may be missing or empty (null, "", 0) read as a number or an integer.
bool blank(py::handle v) { return v.is_none() || (PyUnicode_Check(v.ptr()) && PyUnicode_GetLength(v.ptr()) == 0); }

double num_or(py::handle obj, const char* name, double fallback) {
  py::object v = attr_or(obj, name, py::none());
  return blank(v) ? fallback : orvela::pytool::py_float(v);
}

long long int_or(py::handle obj, const char* name, long long fallback) {
  py::object v = attr_or(obj, name, py::none());
  return blank(v) ? fallback : py::int_(v).cast<long long>();
}

// The `Str` of a host text object, "" when the object or the property is missing or empty.
py::str str_of(py::handle text_obj) {
  py::object s = attr_or(text_obj, "Str", py::none());
  if (blank(s)) return empty_str();
  return py::str(s);
}

bool py_empty(py::handle s) { return PyUnicode_GetLength(s.ptr()) == 0; }

py::dict read_dim_text(py::object session, py::object dim_obj) {
  py::dict rec;
  rec["nominal_value"] = py::none();
  rec["display_text"] = empty_str();
  try {
    py::object t = session.attr("cast_to")(dim_obj, session.attr("mod7").attr("IDimensionText"));
    if (t.is_none()) return rec;  // nothing to view as a dimension text
    py::str prefix = str_of(attr_or(t, "Prefix", py::none()));
    py::str suffix = str_of(attr_or(t, "Suffix", py::none()));
    py::str nominal = str_of(attr_or(t, "NominalText", py::none()));
    const double value = num_or(t, "NominalValue", 0.0);
    const long long code = int_or(t, "Sign", 0);
    py::object sign = empty_str();
    py::dict signs = py::module_::import("orvela.sheetlens").attr("DIM_SIGN_MAP");
    if (signs.contains(py::int_(code))) sign = signs[py::int_(code)];
    rec["nominal_value"] = orvela::py_round(value, 4);
    if (!py_empty(sign)) rec["sign"] = sign;
    if (!py_empty(prefix)) rec["prefix"] = prefix;
    if (!py_empty(suffix)) rec["suffix"] = suffix;
    py::str part = !py_empty(nominal) ? nominal : value != 0.0 ? py::str(orvela::py_format_g6(value)) : empty_str();
    py::str shown = py::str(py::str("").attr("join")(py::make_tuple(prefix, sign, part)));
    if (!py_empty(suffix)) shown = py::str(shown + py::str(" ") + suffix);
    rec["display_text"] = shown.attr("strip")();
    if (orvela::pytool::py_truth(attr_or(t, "DeviationOn", py::bool_(false)))) {
      const double high = num_or(t, "HighDeviationValue", 0.0);
      const double low = num_or(t, "LowDeviationValue", 0.0);
      py::list dev;
      dev.append(orvela::py_round(low, 4));
      dev.append(orvela::py_round(high, 4));
      rec["deviations"] = dev;
    }
  } catch (const py::error_already_set&) {
  } catch (const std::exception&) {
  }
  return rec;
}

const char* const kKompasHint =
    "Используй точные размеры из views[*].dimensions, контуры из circles/rectangles/lines (role='main_contour' и "
    "'centerline_axis' для тел вращения) и материал из stamp.material для пошагового построения 3D-детали в "
    "КОМПАС-3D.";

const std::pair<int, const char*> kStampCells[] = {{1, "part_title"}, {2, "designation"}, {3, "material"},
                                                   {5, "mass"},       {6, "scale"},       {9, "organization"}};

py::dict read_stamp(py::object doc) {
  py::dict stamp;
  try {
    py::object sheets = attr_or(doc, "LayoutSheets", py::none());
    if (sheets.is_none() || py::int_(sheets.attr("Count")).cast<long long>() <= 0) return stamp;
    py::object st = attr_or(sheets.attr("Item")(0), "Stamp", py::none());
    if (st.is_none()) return stamp;
    for (const auto& [cell, key] : kStampCells) {
      py::object t = st.attr("Text")(cell);
      if (t.is_none()) continue;
      py::object s = g_patterns->stamp_markup.attr("sub")(py::str("\\1"), str_of(t).attr("strip")());
      if (!py_empty(s)) stamp[key] = s;
    }
  } catch (const py::error_already_set&) {
  }
  return stamp;
}

py::str line_role(long long style) {
  py::dict roles = py::module_::import("orvela.sheetlens").attr("LINE_STYLE_ROLES");
  if (roles.contains(py::int_(style))) return roles[py::int_(style)];
  return py::str("style_" + std::to_string(style));
}

py::list pair(double a, double b) {
  py::list l;
  l.append(a);
  l.append(b);
  return l;
}

// Walks one collection of a container: the first `cap` items (all when cap is 0), null items skipped.
template <class F>
void walk(py::handle container, const char* coll_name, const char* accessor, long long cap, bool skip_bad, F&& read) {
  py::object coll = attr_or(container, coll_name, py::none());
  if (coll.is_none()) return;
  long long count = py::int_(coll.attr("Count")).cast<long long>();
  if (cap > 0) count = std::min(count, cap);
  for (long long i = 0; i < count; ++i) {
    py::object item = coll.attr(accessor)(i);
    if (item.is_none()) continue;
    if (!skip_bad) {
      read(item);
      continue;
    }
    try {
      read(item);
    } catch (const py::error_already_set&) {
    }
  }
}

struct ViewRead {
  py::dict entry;
  bool empty = true;
};

ViewRead read_view(py::object session, py::object v, long long index, py::list& dims_summary,
                   py::list& texts_summary) {
  py::object mod7 = session.attr("mod7");
  py::object dc = session.attr("cast_to")(v, mod7.attr("IDrawingContainer"));
  py::object sc = session.attr("cast_to")(v, mod7.attr("ISymbols2DContainer"));
  py::list lines, circles, arcs, rects, dims, texts;
  std::vector<double> xs, ys;
  auto r3 = [](double x) { return orvela::py_round(x, 3); };
  auto r2 = [](double x) { return orvela::py_round(x, 2); };

  walk(dc, "LineSegments", "LineSegment", 400, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    double x1 = r3(num_or(g, "X1", 0)), y1 = r3(num_or(g, "Y1", 0)), x2 = r3(num_or(g, "X2", 0)),
           y2 = r3(num_or(g, "Y2", 0));
    py::object len = attr_or(g, "Length", py::none());
    double length = blank(len) ? std::hypot(x2 - x1, y2 - y1) : orvela::pytool::py_float(len);
    py::dict d;
    d["x1"] = x1, d["y1"] = y1, d["x2"] = x2, d["y2"] = y2, d["length"] = r3(length), d["role"] = line_role(style);
    lines.append(d);
    if (style == 1) xs.insert(xs.end(), {x1, x2}), ys.insert(ys.end(), {y1, y2});
  });
  walk(dc, "Circles", "Circle", 200, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    double xc = r3(num_or(g, "Xc", 0)), yc = r3(num_or(g, "Yc", 0)), r = r3(num_or(g, "Radius", 0));
    py::dict d;
    d["xc"] = xc, d["yc"] = yc, d["radius"] = r, d["diameter"] = r3(2 * r), d["role"] = line_role(style);
    circles.append(d);
    if (style == 1) xs.insert(xs.end(), {xc - r, xc + r}), ys.insert(ys.end(), {yc - r, yc + r});
  });
  walk(dc, "Arcs", "Arc", 200, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    py::dict d;
    d["xc"] = r3(num_or(g, "Xc", 0)), d["yc"] = r3(num_or(g, "Yc", 0)), d["radius"] = r3(num_or(g, "Radius", 0));
    d["angle1"] = r2(num_or(g, "Angle1", 0)), d["angle2"] = r2(num_or(g, "Angle2", 0));
    d["x1"] = r3(num_or(g, "X1", 0)), d["y1"] = r3(num_or(g, "Y1", 0));
    d["x2"] = r3(num_or(g, "X2", 0)), d["y2"] = r3(num_or(g, "Y2", 0));
    d["role"] = line_role(style);
    arcs.append(d);
  });
  walk(dc, "Rectangles", "Rectangle", 100, false, [&](py::object g) {
    long long style = int_or(g, "Style", 1);
    double x = r3(num_or(g, "X", 0)), y = r3(num_or(g, "Y", 0)), w = r3(num_or(g, "Width", 0)),
           h = r3(num_or(g, "Height", 0));
    py::dict d;
    d["x"] = x, d["y"] = y, d["width"] = w, d["height"] = h, d["role"] = line_role(style);
    rects.append(d);
    if (style == 1) xs.insert(xs.end(), {x, x + w}), ys.insert(ys.end(), {y, y + h});
  });
  walk(sc, "AxisLines", "Item", 100, true, [&](py::object g) {
    py::dict d;
    d["x1"] = r3(num_or(g, "X1", 0)), d["y1"] = r3(num_or(g, "Y1", 0));
    d["x2"] = r3(num_or(g, "X2", 0)), d["y2"] = r3(num_or(g, "Y2", 0));
    d["role"] = "centerline_axis";
    lines.append(d);
  });
  auto merge = [](py::dict& entry, const py::dict& text) {
    for (auto kv : text) entry[kv.first] = kv.second;
  };
  walk(sc, "LineDimensions", "LineDimension", 0, false, [&](py::object g) {
    py::dict t = read_dim_text(session, g);
    double x1 = r3(num_or(g, "X1", 0)), y1 = r3(num_or(g, "Y1", 0)), x2 = r3(num_or(g, "X2", 0)),
           y2 = r3(num_or(g, "Y2", 0));
    py::dict d;
    d["kind"] = "linear", d["p1"] = pair(x1, y1), d["p2"] = pair(x2, y2);
    d["dx"] = r3(std::fabs(x2 - x1)), d["dy"] = r3(std::fabs(y2 - y1));
    merge(d, t);
    dims.append(d);
    if (!py_empty(t["display_text"])) dims_summary.append(t["display_text"]);
  });
  auto round_dim = [&](py::object g, const char* kind, const char* geom_key, double factor, const char* mark) {
    py::dict t = read_dim_text(session, g);
    double geom = r3(factor * num_or(g, "Radius", 0.0));
    if (py_empty(t["display_text"])) t["display_text"] = py::str(std::string(mark) + orvela::py_format_g6(geom));
    py::dict d;
    d["kind"] = kind, d["center"] = pair(r3(num_or(g, "Xc", 0)), r3(num_or(g, "Yc", 0))), d[geom_key] = geom;
    merge(d, t);
    dims.append(d);
    dims_summary.append(t["display_text"]);
  };
  walk(sc, "DiametralDimensions", "DiametralDimension", 0, false,
       [&](py::object g) { round_dim(g, "diameter", "diameter_geom", 2.0, "⌀"); });
  walk(sc, "RadialDimensions", "RadialDimension", 0, false,
       [&](py::object g) { round_dim(g, "radius", "radius_geom", 1.0, "R"); });
  walk(sc, "AngleDimensions", "AngleDimension", 0, false, [&](py::object g) {
    py::dict t = read_dim_text(session, g);
    py::dict d;
    d["kind"] = "angle";
    merge(d, t);
    dims.append(d);
    if (!py_empty(t["display_text"])) dims_summary.append(py::str(t["display_text"]) + py::str("°"));
  });
  walk(dc, "DrawingTexts", "DrawingText", 100, true, [&](py::object g) {
    py::object it = session.attr("cast_to")(g, mod7.attr("IText"));
    py::str s = py::str(str_of(it).attr("strip")());
    if (py_empty(s)) return;
    py::dict d;
    d["text"] = s, d["x"] = r2(num_or(g, "X", 0)), d["y"] = r2(num_or(g, "Y", 0));
    texts.append(d);
    texts_summary.append(s);
  });

  ViewRead out;
  out.empty = lines.empty() && circles.empty() && arcs.empty() && rects.empty() && dims.empty() && texts.empty();
  py::dict& e = out.entry;
  auto number = optional_attr(v, "Number");
  auto name = optional_attr(v, "Name");
  e["view_number"] = number ? py::object(py::int_(*number)) : py::object(py::int_(index));
  e["view_name"] = name ? *name : py::object(py::str("Вид " + std::to_string(index)));
  e["scale"] = orvela::py_round(num_or(v, "Scale", 1.0), 4);
  e["origin"] = pair(r2(num_or(v, "X", 0.0)), r2(num_or(v, "Y", 0.0)));
  if (!xs.empty() && !ys.empty()) {
    auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
    auto [y0, y1] = std::minmax_element(ys.begin(), ys.end());
    py::dict box;
    box["min"] = pair(r3(*x0), r3(*y0));
    box["max"] = pair(r3(*x1), r3(*y1));
    box["span_mm"] = pair(r3(*x1 - *x0), r3(*y1 - *y0));
    e["contour_bounding_box"] = box;
  } else {
    e["contour_bounding_box"] = py::none();
  }
  py::dict counts;
  counts["lines"] = lines.size(), counts["circles"] = circles.size(), counts["arcs"] = arcs.size();
  counts["rectangles"] = rects.size(), counts["dimensions"] = dims.size(), counts["texts"] = texts.size();
  e["counts"] = counts;
  e["dimensions"] = dims, e["circles"] = circles, e["rectangles"] = rects, e["arcs"] = arcs;
  e["lines"] = lines, e["texts"] = texts;
  return out;
}

// Two paths name the same document when their resolved forms agree (case matters on this system).
std::string resolved(const std::string& path) {
  return utf8(py::module_::import("os.path").attr("realpath")(py::str(path)));
}

// The host's picture of the sheet. It is made only when the API5 active 2D document is the one read
// (`require_path` set: its PathName must resolve to the read file), and counts only when the host wrote a
// fresh, non-empty file: the picture goes to a new file reserved beside the target (the host writes it)
// and is put in place then, so an older picture of the same name is never taken for this one and stays
// when the export fails; the reserved file is removed whatever fails.
std::optional<std::string> render_sheet(py::object session, const std::string& path, bool require_path, long long dpi) {
  try {
    py::tuple apps = session.attr("ensure_connected")();
    py::object doc5 = apps[0].attr("ActiveDocument2D")();
    if (doc5.is_none()) return std::nullopt;
    if (require_path) {
      py::object active = attr_or(apps[1].attr("ActiveDocument"), "PathName", py::str(""));
      if (blank(active) || resolved(utf8(py::str(active))) != resolved(path)) return std::nullopt;
    }
    const std::string dir = without_gil([] { return sl::drawings_dir(); });
    const std::string base = path.empty() ? std::string("drawing") : sl::base_name(path);
    const std::string target = dir + "/" + base + "_2d_render.png";
    namespace pf = orvela::platform;
    pf::FileReplacement picture(target, pf::kPrivateFileMode, pf::FlushKind::file_and_folder);
    picture.hand_over();
    const std::string& tmp = picture.path();
    py::object params = doc5.attr("RasterFormatParam")();
    params.attr("Init")();
    params.attr("format") = attr_or(session.attr("c2d"), "ksRasterFormatPNG", py::int_(3));
    params.attr("colorBPP") = 24;
    params.attr("extResolution") = std::max(120LL, std::min(400LL, dpi));
    params.attr("extScale") = 1.0;
    params.attr("onlyThinLine") = false;
    bool saved = orvela::pytool::py_truth(doc5.attr("SaveAsToRasterFormat")(py::str(tmp), params));
    struct stat st {};
    if (saved && ::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      picture.commit();
      return target;
    }
  } catch (const py::error_already_set&) {
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Closes a document the read opened; the host's errors here change nothing in the answer.
void close_document(py::object& doc) {
  try {
    doc.attr("Close")(0);
  } catch (const py::error_already_set&) {
  }
  doc = py::object();
}

py::dict read_document(py::object session, py::object doc, const std::string& path, bool by_file, bool render_png,
                       long long dpi) {
  py::object c2d = session.attr("c2d");
  long long type = int_or(doc, "DocumentType", 0);
  long long drawing = py::int_(attr_or(c2d, "ksDocumentDrawing", py::int_(1))).cast<long long>();
  long long fragment = py::int_(attr_or(c2d, "ksDocumentFragment", py::int_(2))).cast<long long>();
  if (type != drawing && type != fragment)
    raise_python(PyExc_ValueError, "Документ '" + path + "' имеет тип " + std::to_string(type) +
                                   " (не 2D-чертёж .cdw и не фрагмент .frw/.dxf).");
  py::object doc2d = session.attr("cast_to")(doc, session.attr("mod7").attr("IKompasDocument2D"));
  py::dict stamp = read_stamp(doc);

  py::list views, dims_summary, texts_summary;
  {
    py::object mgr = attr_or(doc2d, "ViewsAndLayersManager", py::none());
    py::object coll = mgr.is_none() ? py::object(py::none()) : mgr.attr("Views");
    long long count = coll.is_none() ? 0 : py::int_(coll.attr("Count")).cast<long long>();
    for (long long i = 0; i < count; ++i) {
      py::object v = coll.attr("Item")(i);
      if (v.is_none()) continue;
      ViewRead r = read_view(session, v, i, dims_summary, texts_summary);
      if (r.empty && i == 0 && count > 1) continue;
      views.append(r.entry);
    }
  }
  py::list rendered;
  if (render_png)
    if (auto png = render_sheet(session, path, by_file, dpi)) rendered.append(py::str(*png));

  py::list all_text;
  for (auto t : texts_summary) all_text.append(t);
  for (auto t : dims_summary) all_text.append(t);
  for (auto kv : stamp) all_text.append(kv.second);

  py::dict out = frame("kompas_vector_2d", path);
  out["stamp"] = stamp;
  out["views_count"] = views.size();
  out["views"] = views;
  out["all_dimensions"] = dims_summary;
  return finish_record(out, py::str("\n").attr("join")(all_text), rendered, kKompasHint);
}

// The host read-out: connection, the document (found among the open ones by its resolved path, opened,
// or the active one), its kind, then the sheet. A document this read opened is closed at the end when
// `close_after_read` asks for it, whether the read succeeded or raised.
py::dict analyze_kompas_2d_in_session(py::object session, py::object file_path, py::object close_after_read,
                                      py::object render_png, py::object dpi) {
  py::tuple apps = session.attr("ensure_connected")();
  py::object app7 = apps[1];
  py::object doc;
  std::string path;
  bool opened_by_us = false;
  const bool by_file = !file_path.is_none() && orvela::pytool::py_truth(file_path);
  if (by_file) {
    path = absolute_path(file_path);
    require_drawing_file(path);
    py::object docs = app7.attr("Documents");
    const std::string wanted = resolved(path);
    long count = py::int_(docs.attr("Count")).cast<long>();
    for (long i = 0; i < count; ++i) {
      py::object d = docs.attr("Item")(i);
      if (d.is_none()) continue;
      py::object p = attr_or(d, "PathName", py::str(""));
      if (!blank(p) && resolved(utf8(py::str(p))) == wanted) {
        d.attr("Active") = true;
        doc = d;
        break;
      }
    }
    if (!doc) {
      doc = docs.attr("Open")(py::str(path), orvela::pytool::py_truth(attr_or(app7, "Visible", py::bool_(false))), true);
      if (doc.is_none())
        raise_python(PyExc_RuntimeError,
                 "КОМПАС-3D не смог открыть чертёж '" + path + "'. " + last_error_text(session));
      opened_by_us = true;
    }
  } else {
    doc = app7.attr("ActiveDocument");
    if (doc.is_none()) raise_python(PyExc_ValueError, "Нет активного документа чертежа в КОМПАС-3D и не передан file_path.");
    py::object p = attr_or(doc, "PathName", py::str(""));
    if (blank(p)) p = attr_or(doc, "Name", py::str(""));
    path = blank(p) ? std::string() : utf8(py::str(p));
  }
  const bool close = opened_by_us && orvela::pytool::py_truth(close_after_read);
  py::dict out;
  try {
    out = read_document(session, doc, path, by_file, orvela::pytool::py_truth(render_png), index_value(dpi));
  } catch (...) {
    if (close) close_document(doc);
    throw;
  }
  if (close) close_document(doc);
  return out;
}

py::object run_host_job(py::object file_path, py::object close_after_read) {
  py::object worker = py::module_::import("orvela.hostlink").attr("kompas_worker");
  py::cpp_function job([file_path, close_after_read](py::object session) {
    return analyze_kompas_2d_in_session(session, file_path, close_after_read, py::bool_(true), py::int_(200));
  });
  return worker.attr("execute")(job);
}

// ---- the tools -----------------------------------------------------------------------------------------------

const ToolDecl kAnalyzeDrawingFile{
    "analyze_drawing_file",
    {{"file_path", "Optional[str]", nullptr}, {"max_pdf_pages", "int", 3}, {"close_cad_after_read", "bool", false}},
    "dict[str, Any]",
    "Универсальная точка входа чтения чертежа любого формата:\n"
    "- если file_path не задан: читает активный открытый 2D-чертёж в КОМПАС-3D;\n"
    "- если .cdw / .frw / .dxf / .dwg: открывает в КОМПАС-3D и извлекает точные векторы, виды, размеры, штамп + "
    "PNG-рендер;\n"
    "- если .pdf: рендерит страницы в PNG (220 DPI) + извлекает векторные тексты и размеры;\n"
    "- если .png / .jpg / .jpeg / .webp / .bmp / .tif: готовит чёткий PNG для Vision-ИИ + запускает OCR."};

const ToolDecl kZoomDrawingRegion{
    "zoom_drawing_region",
    {{"file_path", "str"},
     {"x1_pct", "float"},
     {"y1_pct", "float"},
     {"x2_pct", "float"},
     {"y2_pct", "float"},
     {"page", "int", 1},
     {"zoom", "float", 2.5}},
    "dict[str, Any]",
    "Увеличивает выбранный прямоугольный участок чертежа (координаты в процентах 0..100 от ширины/высоты листа)\n"
    "для сверхточного чтения мелких размеров, радиусов скруглений, допусков и штампа."};

std::string supported_list() {
  std::vector<std::string> all = kVectorCadExts;
  all.insert(all.end(), kPdfExts.begin(), kPdfExts.end());
  all.insert(all.end(), kImageExts.begin(), kImageExts.end());
  std::sort(all.begin(), all.end());
  return orvela::py_list_repr(all);
}

py::object analyze_drawing_file(py::handle file_path, py::handle max_pdf_pages, py::handle close_cad_after_read) {
  if (file_path.is_none() || (PyUnicode_Check(file_path.ptr()) && PyUnicode_GetLength(file_path.ptr()) == 0))
    return run_host_job(py::none(), py::bool_(false));
  const std::string abs_path = absolute_path(file_path);
  require_drawing_file(abs_path);
  py::object ext_obj = py::module_::import("os.path").attr("splitext")(py::str(abs_path))[py::int_(1)].attr("lower")();
  const std::string ext = utf8(ext_obj);
  if (in_set(kVectorCadExts, ext))
    return run_host_job(py::str(abs_path), py::bool_(orvela::pytool::py_truth(close_cad_after_read)));
  if (in_set(kPdfExts, ext)) return analyze_pdf_drawing(py::str(abs_path), max_pdf_pages, py::int_(220));
  if (in_set(kImageExts, ext)) return analyze_image_drawing(py::str(abs_path));
  raise_python(PyExc_ValueError,
           "Неподдерживаемый формат файла чертежа '" + ext + "'. Поддерживаются: " + supported_list());
}

double region_percent(py::handle v, const char* name) {
  double x = orvela::pytool::py_float(v);
  if (std::isnan(x)) raise_python(PyExc_ValueError, std::string("Значение ") + name + " не является числом (nan).");
  return std::max(std::min(x, 100.0), 0.0);
}

std::string whole(double pct) { return std::to_string(static_cast<long long>(pct)); }

py::object zoom_drawing_region(py::handle file_path, py::handle x1_obj, py::handle y1_obj, py::handle x2_obj,
                               py::handle y2_obj, py::handle page_obj, py::handle zoom_obj) {
  const std::string abs_path = absolute_path(file_path);
  require_drawing_file(abs_path);
  const double x1 = region_percent(x1_obj, "x1_pct"), y1 = region_percent(y1_obj, "y1_pct");
  const double x2 = region_percent(x2_obj, "x2_pct"), y2 = region_percent(y2_obj, "y2_pct");
  if (x2 <= x1 + 1.0 || y2 <= y1 + 1.0)
    raise_python(PyExc_ValueError, "Некорректные границы региона: требуется x2_pct > x1_pct и y2_pct > y1_pct.");
  const double zoom = orvela::pytool::py_float(zoom_obj);
  if (std::isnan(zoom)) raise_python(PyExc_ValueError, "Значение zoom не является числом (nan).");
  const std::string ext = utf8(py::module_::import("os.path").attr("splitext")(py::str(abs_path))[py::int_(1)].attr("lower")());
  const bool is_pdf = in_set(kPdfExts, ext);
  long long page_arg = 1;
  if (is_pdf) page_arg = py::int_(py::module_::import("builtins").attr("int")(page_obj)).cast<long long>();
  const std::string dir = without_gil([] { return sl::drawings_dir(); });
  const std::string base = sl::base_name(abs_path);
  const std::string region = whole(x1) + "_" + whole(y1) + "_" + whole(x2) + "_" + whole(y2);

  std::string out_path;
  sl::PixelSize size;
  py::object region_text;
  if (is_pdf) {
    struct Zoomed {
      sl::PdfPicture pic;
      std::string text;
      int page;
    };
    const double dpi = std::max(std::min(zoom * 200.0, 520.0), 220.0);
    require_mupdf();
    Zoomed z = without_gil([&] {
      std::unique_ptr<sl::PdfDocument> doc;
      try {
        doc = std::make_unique<sl::PdfDocument>(abs_path);
      } catch (const sl::PdfError& e) {
        throw std::runtime_error("Не удалось открыть PDF-файл '" + abs_path + "': " + e.what());
      }
      long long count = doc->page_count();
      long long index = std::max(std::min(page_arg - 1, count - 1), 0LL);
      sl::PdfRect r = doc->page_bound(int(index));
      const double w = r.x1 - r.x0, h = r.y1 - r.y0;
      sl::PdfRect clip{r.x0 + w * (x1 / 100), r.y0 + h * (y1 / 100), r.x0 + w * (x2 / 100), r.y0 + h * (y2 / 100)};
      Zoomed out{doc->render_png(int(index), dpi, &clip), doc->text(int(index), &clip), int(index) + 1};
      doc.reset();
      return out;
    });
    out_path = dir + "/" + base + "_p" + std::to_string(z.page) + "_zoom_" + region + ".png";
    without_gil([&] {
      sl::write_file_replacing(out_path, z.pic.png);
      return 0;
    });
    size = {z.pic.width, z.pic.height};
    region_text = normalize_gost_pdf_text(stripped(z.text));
  } else {
    const double scale = std::max(std::min(zoom, 3.0), 1.0);
    out_path = dir + "/" + base + "_zoom_" + region + ".png";
    size = without_gil([&] {
      sl::ZoomedPicture z = sl::zoom_picture_region(abs_path, x1, y1, x2, y2, scale);
      sl::write_file_replacing(out_path, z.png);
      return z.size;
    });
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

// ---- test switches ------------------------------------------------------------------------------------------

// The reader's test switches (facilities.h), for tests only: refused unless the environment holds
// ORVELA_SHEETLENS_TEST_CONTROL=1. Actions:
//   off / on, facility=  "mupdf" | "contrast" | "crop_arrays" | "ocr"   turn one facility off or back on
//   slow_ocr, ms=        every recognition first waits ms milliseconds; 0 ends it, also for the waiting
//   ocr_workers          answers the number of recognitions still running past their deadline (0 or 1)
//   reset                every switch back off
py::object test_control(const std::string& action, py::object facility, py::object ms) {
  if (orvela::platform::env("ORVELA_SHEETLENS_TEST_CONTROL").value_or("") != "1")
    raise_python(PyExc_PermissionError, "sheetlens test control is off (ORVELA_SHEETLENS_TEST_CONTROL=1 turns it on)");
  if (action == "off" || action == "on") {
    static const std::pair<const char*, sl::FacilityKind> names[] = {{"mupdf", sl::FacilityKind::MuPdf},
                                                                     {"contrast", sl::FacilityKind::Contrast},
                                                                     {"crop_arrays", sl::FacilityKind::CropArrays},
                                                                     {"ocr", sl::FacilityKind::Ocr}};
    const std::string name = facility.is_none() ? std::string() : utf8(facility);
    for (const auto& [n, kind] : names)
      if (name == n) {
        sl::set_facility_off(kind, action == "off");
        return py::none();
      }
    raise_python(PyExc_ValueError, "unknown facility: " + name);
  }
  if (action == "slow_ocr") {
    sl::set_ocr_delay(std::chrono::milliseconds(ms.is_none() ? 0 : index_value(ms)));
    return py::none();
  }
  if (action == "ocr_workers") return py::int_(sl::ocr_workers_running());
  if (action == "reset") {
    sl::reset_facilities();
    return py::none();
  }
  raise_python(PyExc_ValueError, "unknown test control action: " + action);
}

py::set ext_set(const std::vector<std::string>& exts) {
  py::set s;
  for (const auto& e : exts) s.add(py::str(e));
  return s;
}

}  // namespace

PYBIND11_MODULE(sheetlens, m) {
  m.doc() = "Чтение чертежей: PDF, изображения и 2D-документы КОМПАС-3D.";
  compile_patterns();

  m.attr("VECTOR_CAD_EXTS") = ext_set(kVectorCadExts);
  m.attr("PDF_EXTS") = ext_set(kPdfExts);
  m.attr("IMAGE_EXTS") = ext_set(kImageExts);
  py::dict roles;
  roles[py::int_(1)] = "main_contour";
  roles[py::int_(2)] = "thin_auxiliary";
  roles[py::int_(3)] = "centerline_axis";
  roles[py::int_(4)] = "hidden_dashed";
  roles[py::int_(5)] = " thin_wall";  // the host's own name carries the leading blank
  roles[py::int_(6)] = "break_line";
  m.attr("LINE_STYLE_ROLES") = roles;
  py::dict signs;
  signs[py::int_(0)] = "";
  signs[py::int_(1)] = "⌀";
  signs[py::int_(2)] = "□";
  signs[py::int_(3)] = "R";
  signs[py::int_(4)] = "M";
  m.attr("DIM_SIGN_MAP") = signs;

  m.def("_normalize_gost_pdf_text", &normalize_gost_pdf_text, py::arg("raw_text"));
  m.def("_extract_engineering_tokens", &extract_engineering_tokens, py::arg("raw_text"));
  m.def("_try_windows_ocr", &try_windows_ocr, py::arg("image_path"));
  m.def("_normalize_blueprint_image", &normalize_blueprint_image, py::arg("src_path"), py::arg("max_side") = 2400);
  m.def("_crop_blueprint_views_area", &crop_blueprint_views_area, py::arg("norm_png_path"));
  m.def("_analyze_pdf_drawing", &analyze_pdf_drawing, py::arg("abs_path"), py::arg("max_pages") = 3,
        py::arg("dpi") = 220);
  m.def("_analyze_image_drawing", &analyze_image_drawing, py::arg("abs_path"));
  m.def("_analyze_kompas_2d_in_session", &analyze_kompas_2d_in_session, py::arg("session"),
        py::arg("file_path") = py::none(), py::arg("close_after_read") = false, py::arg("render_png") = true,
        py::arg("dpi") = 200);
  m.def("_read_dim_text", &read_dim_text, py::arg("session"), py::arg("dim_obj"));
  m.def("_test_control", &test_control, py::arg("action"), py::arg("facility") = py::none(),
        py::arg("ms") = py::none());

  orvela::pytool::ToolModule tools(m);
  tools.define(kAnalyzeDrawingFile, &analyze_drawing_file);
  tools.define(kZoomDrawingRegion, &zoom_drawing_region);
}
