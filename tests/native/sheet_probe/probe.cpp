// SPDX-License-Identifier: MIT
// Module _sheet_probe (tests only): the verification sheet's header text and picture fitting, and PNG
// files read back as RGB rows.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>

#include "partwright/export/quad_sheet.h"
#include "partwright/export/raster_image.h"

namespace py = pybind11;
using namespace orvela::partwright;

PYBIND11_MODULE(_sheet_probe, m) {
  m.def("header_text", [](std::array<double, 3> size, std::array<double, 3> min, std::array<double, 3> max,
                          long long bodies) { return sheet_header_text({size, min, max}, bodies); });
  m.def("fitted_size", [](int w, int h, int max_w, int max_h) {
    int fw = 0, fh = 0;
    fitted_size(w, h, max_w, max_h, &fw, &fh);
    return py::make_tuple(fw, fh);
  });
  // The sheet's Lanczos resampling of (width, height, RGB bytes) to (w, h): the RGB bytes.
  m.def("resize", [](int width, int height, const std::string& rgb, int w, int h) {
    RgbImage image(width, height, {0, 0, 0});
    image.pixels.assign(rgb.begin(), rgb.end());
    RgbImage out = resize_lanczos(image, w, h);
    return py::bytes(reinterpret_cast<const char*>(out.pixels.data()), out.pixels.size());
  });
  // (width, height, RGB bytes top row first).
  m.def("pixels", [](const std::string& path) {
    RgbImage image = read_png(path);
    return py::make_tuple(image.width, image.height,
                          py::bytes(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size()));
  });
}
