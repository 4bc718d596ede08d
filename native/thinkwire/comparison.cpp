// SPDX-License-Identifier: MIT
// _build_side_by_side_comparison: the comparison picture composed and written to the previews folder
// through a temporary file and a rename, so that a reader never finds half a picture under the fixed
// name. It never raises: a picture that cannot be made means the turn checks itself without the
// inspector, so every failure after the input check answers None as well.
#include "thinkwire/comparison.h"

#include <filesystem>
#include <optional>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "partwright/export/previews.h"
#include "thinkwire/services.h"

namespace orvela::thinkwire {

using partwright::Rgb;
using partwright::RgbImage;

namespace {

constexpr Rgb kBackground{28, 32, 38};
constexpr Rgb kLeftBand{30, 58, 95};
constexpr Rgb kRightBand{38, 43, 52};
constexpr Rgb kTitleColour{240, 248, 255};
constexpr const char* kLeftTitle = "СЛЕВА: ИСХОДНЫЙ ЧЕРТЁЖ (ЭТАЛОН)";
constexpr const char* kRightTitle = "СПРАВА: ПОСТРОЕННАЯ 3D-МОДЕЛЬ В КОМПАС-3D (ПРОВЕРКА)";
// OpenCV's built-in Hershey font has Latin letters only, and would draw each byte of a Cyrillic letter
// as a question mark: it gets the titles transliterated, which a vision model still reads.
constexpr const char* kLeftTitleLatin = "SLEVA: ISKHODNYI CHERTEZH (ETALON)";
constexpr const char* kRightTitleLatin = "SPRAVA: POSTROENNAYA 3D-MODEL V KOMPAS-3D (PROVERKA)";
constexpr int kTitleX = 14, kTitleY = 10;

void draw_builtin_title(RgbImage& image, int x, int y, const std::string& title, Rgb colour) {
  cv::Mat canvas(image.height, image.width, CV_8UC3, image.pixels.data());
  constexpr double kScale = 0.6;
  int baseline = 0;
  const cv::Size size = cv::getTextSize(title, cv::FONT_HERSHEY_SIMPLEX, kScale, 1, &baseline);
  cv::putText(canvas, title, cv::Point(x, y + size.height), cv::FONT_HERSHEY_SIMPLEX, kScale,
              cv::Scalar(colour.r, colour.g, colour.b), 1, cv::LINE_AA);
}

void draw_title(RgbImage& image, int x, const char* title, const char* latin, const partwright::SheetFont* font) {
  if (font) {
    font->draw(image, x, kTitleY, title, kTitleColour);
  } else {
    draw_builtin_title(image, x, kTitleY, latin, kTitleColour);
  }
}

// os.path.isfile of a path argument: an existing regular file (links followed); false for anything
// that is not a path at all.
std::optional<std::string> existing_file(py::handle value) {
  if (value.is_none()) return std::nullopt;
  try {
    py::object fs = py::module_::import("os").attr("fspath")(value);
    if (!py::bool_(fs)) return std::nullopt;
    const std::string path = py::module_::import("os").attr("fsencode")(fs).cast<std::string>();
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
  } catch (py::error_already_set&) {
    return std::nullopt;
  }
}

}  // namespace

int comparison_panel_width(int w, int h, int lo, int hi) {
  const double scaled = w * (static_cast<double>(kComparisonPanelHeight) / std::max(1, h));
  return std::max(lo, std::min(hi, static_cast<int>(scaled)));
}

RgbImage read_picture_rgb(const std::string& path) {
  cv::Mat bgr;
  try {
    bgr = cv::imread(path, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    throw partwright::PictureReadError(e.what());
  }
  if (bgr.empty() || bgr.type() != CV_8UC3) throw partwright::PictureReadError("not a picture: " + path);
  RgbImage image;
  image.width = bgr.cols;
  image.height = bgr.rows;
  image.pixels.resize(static_cast<size_t>(bgr.cols) * bgr.rows * 3);
  cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, image.pixels.data());
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return image;
}

RgbImage compose_comparison(const RgbImage& drawing, const RgbImage& sheet, const partwright::SheetFont* font) {
  const int d = comparison_panel_width(drawing.width, drawing.height, kComparisonDrawingMin, kComparisonDrawingMax);
  const int q = comparison_panel_width(sheet.width, sheet.height, kComparisonViewsMin, kComparisonViewsMax);
  const RgbImage left = partwright::resize_lanczos(drawing, d, kComparisonPanelHeight);
  const RgbImage right = partwright::resize_lanczos(sheet, q, kComparisonPanelHeight);
  RgbImage canvas(d + kComparisonGap + q, kComparisonBandHeight + kComparisonPanelHeight, kBackground);
  const int right_x = d + kComparisonGap;
  partwright::fill_rect(canvas, 0, 0, d, kComparisonBandHeight, kLeftBand);
  draw_title(canvas, kTitleX, kLeftTitle, kLeftTitleLatin, font);
  partwright::fill_rect(canvas, right_x, 0, right_x + q, kComparisonBandHeight, kRightBand);
  draw_title(canvas, right_x + kTitleX, kRightTitle, kRightTitleLatin, font);
  // The panels go on after the bands: the bands' lower edge (row 44) is the pictures' first row.
  partwright::paste(canvas, left, 0, kComparisonBandHeight);
  partwright::paste(canvas, right, right_x, kComparisonBandHeight);
  return canvas;
}

py::object build_side_by_side_comparison(py::object drawing_img_path, py::object quad_img_path) {
  const auto drawing_path = existing_file(drawing_img_path);
  if (!drawing_path) return py::none();
  const auto quad_path = existing_file(quad_img_path);
  if (!quad_path) return py::none();
  try {
    std::optional<partwright::SheetFont> font;
    try {
      font.emplace(partwright::SheetFont::load(kComparisonFontSize));
    } catch (const partwright::FontMissingError&) {
    }
    const std::string target = partwright::previews_folder() + "/" + kComparisonFileName;
    {
      py::gil_scoped_release unlocked;
      const RgbImage drawing = read_picture_rgb(*drawing_path);
      const RgbImage sheet = read_picture_rgb(*quad_path);
      partwright::write_png_replacing(compose_comparison(drawing, sheet, font ? &*font : nullptr), target);
    }
    return py::str(target);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return py::none();
  } catch (const std::exception&) {
    return py::none();
  }
}

}  // namespace orvela::thinkwire
