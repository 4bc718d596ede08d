// SPDX-License-Identifier: MIT
// orvela.sheetlens: the drawing reader. It turns a PDF drawing, a drawing picture or a 2D document of the
// host into one JSON-ready record (the DrawingAnalysis) with cleaned PNG pictures for a vision model, and
// zooms into a region of a sheet. The binding names the module's functions and tools and the tables
// callers read; the readers live beside it (file_readers, host_readout, zoom, tokens).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/pycompat.h"
#include "sheetlens/facilities.h"
#include "sheetlens/file_readers.h"
#include "sheetlens/host_readout.h"
#include "sheetlens/ocr.h"
#include "sheetlens/pictures.h"
#include "sheetlens/read_support.h"
#include "sheetlens/tokens.h"
#include "sheetlens/zoom.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"

namespace py = pybind11;
namespace sl = orvela::sheetlens;
using orvela::ToolDecl;
using orvela::pytool::raise_python;
using sl::index_value;
using sl::utf8;

namespace {

// ---- cleaned pictures --------------------------------------------------------------------------------------------

py::tuple normalize_blueprint_image(py::handle src_path, int max_side) {
  // The path is copied into a C++ string while the GIL is held. The cleaning then runs without the
  // GIL, and the Python tuple is built after without_gil has returned.
  std::string path = utf8(src_path);
  auto cleaned = sl::without_gil([&] { return sl::normalize_blueprint_image(path, max_side); });
  return py::make_tuple(py::str(cleaned.path), sl::size_record(cleaned.size));
}

// Two cases answer None: an argument that utf8 rejects with a cast_error, and a picture for which
// no crop was made. Exceptions of the cropping itself go on to the caller.
py::object crop_blueprint_views_area(py::handle norm_png_path) {
  std::string path;
  try {
    path = utf8(norm_png_path);
  } catch (const py::cast_error&) {
    return py::none();
  }
  // Declared outside the block so that the result outlives the GIL release; the Python string
  // below may be built only once the GIL is held again.
  std::optional<std::string> crop;
  {
    py::gil_scoped_release release;
    crop = sl::crop_blueprint_views_area(path);
  }
  return crop ? py::object(py::str(*crop)) : py::object(py::none());
}

// ---- the tools -----------------------------------------------------------------------------------------------

const ToolDecl kAnalyzeDrawingFileDecl{
    "analyze_drawing_file",
    {{"file_path", "Optional[str]", nullptr}, {"max_pdf_pages", "int", 3}, {"close_cad_after_read", "bool", false}},
    "dict[str, Any]",
    "Универсальная точка входа чтения чертежа любого формата:\n"
    "- если file_path не задан: читает активный открытый 2D-чертёж в КОМПАС-3D;\n"
    "- если .cdw / .frw / .dxf / .dwg: открывает в КОМПАС-3D и извлекает точные векторы, виды, размеры, штамп + "
    "PNG-рендер;\n"
    "- если .pdf: рендерит страницы в PNG (220 DPI) + извлекает векторные тексты и размеры;\n"
    "- если .png / .jpg / .jpeg / .webp / .bmp / .tif: готовит чёткий PNG для Vision-ИИ + запускает OCR."};

const ToolDecl kZoomDrawingRegionDecl{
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

// Copies the three extension tables into one vector before sorting, so the shared tables keep
// their own order and the list in the error message does not depend on it.
std::string supported_list() {
  std::vector<std::string> all = sl::kVectorCadExts;
  all.insert(all.end(), sl::kPdfExts.begin(), sl::kPdfExts.end());
  all.insert(all.end(), sl::kImageExts.begin(), sl::kImageExts.end());
  std::sort(all.begin(), all.end());
  return orvela::py_list_repr(all);
}

// Chooses the reader by the lower-cased extension: "Plan.PDF" yields ".pdf" and goes to the PDF
// reader. An extension found in none of the three tables ends in ValueError with the sorted list
// of those that are read.
py::object analyze_drawing_file(py::handle file_path, py::handle max_pdf_pages, py::handle close_cad_after_read) {
  // None and "" both mean the host's active document. The type is checked before the length
  // because PyUnicode_GetLength sets a Python error on anything but a str. The close flag is
  // passed as false here, whatever the caller gave, since this document was already open.
  if (file_path.is_none() || (PyUnicode_Check(file_path.ptr()) && PyUnicode_GetLength(file_path.ptr()) == 0))
    return sl::run_host_job(py::none(), py::bool_(false));
  // One absolute string serves the file check, the extension test and the reader, so all of them
  // speak of the same file.
  const std::string abs_path = sl::absolute_path(file_path);
  sl::require_drawing_file(abs_path);
  // splitext returns the root and the extension, and item 1 is the extension with its point. A
  // file named just ".pdf" has an empty extension by Python's rules.
  py::object ext_obj = py::module_::import("os.path").attr("splitext")(py::str(abs_path))[py::int_(1)].attr("lower")();
  const std::string ext = utf8(ext_obj);
  // The close flag goes through Python truth, so 1 works like True. max_pdf_pages has no effect on
  // this route.
  if (sl::in_set(sl::kVectorCadExts, ext))
    return sl::run_host_job(py::str(abs_path), py::bool_(orvela::pytool::py_truth(close_cad_after_read)));
  // The page limit is handed on as it came; analyze_pdf_drawing converts it and checks its range.
  if (sl::in_set(sl::kPdfExts, ext)) return sl::analyze_pdf_drawing(py::str(abs_path), max_pdf_pages, py::int_(220));
  if (sl::in_set(sl::kImageExts, ext)) return sl::analyze_image_drawing(py::str(abs_path));
  raise_python(PyExc_ValueError,
           "Неподдерживаемый формат файла чертежа '" + ext + "'. Поддерживаются: " + supported_list());
}

// ---- test switches ------------------------------------------------------------------------------------------

// The reader's test switches (facilities.h), for tests only: refused unless the environment holds
// ORVELA_SHEETLENS_TEST_CONTROL=1. Actions:
//   off / on, facility=  "mupdf" | "contrast" | "crop_arrays" | "ocr"   turn one facility off or back on
//   slow_ocr, ms=        every recognition first waits ms milliseconds; 0 ends it, also for the waiting
//   ocr_workers          answers the number of recognitions still running past their deadline (0 or 1)
//   reset                every switch back off
py::object test_control(const std::string& action, py::object facility, py::object ms) {
  // The environment is read anew on each call and ahead of the action, so without the variable
  // even an unknown action gets PermissionError.
  if (orvela::platform::env("ORVELA_SHEETLENS_TEST_CONTROL").value_or("") != "1")
    raise_python(PyExc_PermissionError, "sheetlens test control is off (ORVELA_SHEETLENS_TEST_CONTROL=1 turns it on)");
  if (action == "off" || action == "on") {
    static const std::pair<const char*, sl::FacilityKind> names[] = {{"mupdf", sl::FacilityKind::MuPdf},
                                                                     {"contrast", sl::FacilityKind::Contrast},
                                                                     {"crop_arrays", sl::FacilityKind::CropArrays},
                                                                     {"ocr", sl::FacilityKind::Ocr}};
    // A missing facility becomes "", which matches no name in the table and so ends in the
    // ValueError below.
    const std::string name = facility.is_none() ? std::string() : utf8(facility);
    for (const auto& [n, kind] : names)
      if (name == n) {
        sl::set_facility_off(kind, action == "off");
        return py::none();
      }
    raise_python(PyExc_ValueError, "unknown facility: " + name);
  }
  if (action == "slow_ocr") {
    // Without ms the delay is 0, so the bare action ends a delay set earlier.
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

// Makes a separate Python set. Routing and the error message use the C++ vectors, so changing the
// set from Python changes no route.
py::set ext_set(const std::vector<std::string>& exts) {
  py::set s;
  for (const auto& e : exts) s.add(py::str(e));
  return s;
}

}  // namespace

PYBIND11_MODULE(sheetlens, m) {
  m.doc() = "Чтение чертежей: PDF, изображения и 2D-документы КОМПАС-3D.";
  orvela::pytool::register_error_map();
  sl::compile_patterns();

  m.attr("VECTOR_CAD_EXTS") = ext_set(sl::kVectorCadExts);
  m.attr("PDF_EXTS") = ext_set(sl::kPdfExts);
  m.attr("IMAGE_EXTS") = ext_set(sl::kImageExts);
  // line_role in the host read-out looks styles up in this very dict through the module, so the
  // keys must stay ints. A style without an entry is reported as "style_" and its number.
  py::dict roles;
  roles[py::int_(1)] = "main_contour";
  roles[py::int_(2)] = "thin_auxiliary";
  roles[py::int_(3)] = "centerline_axis";
  roles[py::int_(4)] = "hidden_dashed";
  roles[py::int_(5)] = " thin_wall";  // the host's own name carries the leading blank
  roles[py::int_(6)] = "break_line";
  m.attr("LINE_STYLE_ROLES") = roles;
  // read_dim_text puts the sign between prefix and number: code 1 with 20 shows "⌀20". Code 0 maps
  // to "", which leaves the sign out of the record.
  py::dict signs;
  signs[py::int_(0)] = "";
  signs[py::int_(1)] = "⌀";
  signs[py::int_(2)] = "□";
  signs[py::int_(3)] = "R";
  signs[py::int_(4)] = "M";
  m.attr("DIM_SIGN_MAP") = signs;

  m.def("_normalize_gost_pdf_text", &sl::normalize_gost_pdf_text, py::arg("raw_text"));
  m.def("_extract_engineering_tokens", &sl::extract_engineering_tokens, py::arg("raw_text"));
  m.def("_try_windows_ocr", &sl::try_windows_ocr, py::arg("image_path"));
  m.def("_normalize_blueprint_image", &normalize_blueprint_image, py::arg("src_path"), py::arg("max_side") = 2400);
  m.def("_crop_blueprint_views_area", &crop_blueprint_views_area, py::arg("norm_png_path"));
  // The default of 220 dpi repeats the value analyze_drawing_file passes, as the 200 of the host
  // reader below repeats that of run_host_job. Change them together if direct calls and the tool
  // are to give equal pictures.
  m.def("_analyze_pdf_drawing", &sl::analyze_pdf_drawing, py::arg("abs_path"), py::arg("max_pages") = 3,
        py::arg("dpi") = 220);
  m.def("_analyze_image_drawing", &sl::analyze_image_drawing, py::arg("abs_path"));
  m.def("_analyze_kompas_2d_in_session", &sl::analyze_kompas_2d_in_session, py::arg("session"),
        py::arg("file_path") = py::none(), py::arg("close_after_read") = false, py::arg("render_png") = true,
        py::arg("dpi") = 200);
  m.def("_read_dim_text", &sl::read_dim_text, py::arg("session"), py::arg("dim_obj"));
  m.def("_test_control", &test_control, py::arg("action"), py::arg("facility") = py::none(),
        py::arg("ms") = py::none());

  orvela::pytool::ToolModule tools(m);
  tools.define(kAnalyzeDrawingFileDecl, &analyze_drawing_file);
  tools.define(kZoomDrawingRegionDecl, &sl::zoom_drawing_region);
}
