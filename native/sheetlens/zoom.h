// SPDX-License-Identifier: MIT
// The zoom into a region of a drawing sheet, for reading small dimensions, fillet radii, tolerances and
// the stamp: the region (percent of the sheet's width and height) of a PDF page is rendered afresh at a
// resolution the zoom sets, with the page's vector text inside it; that of a picture is cut out, scaled
// and read by OCR. Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::sheetlens {

namespace py = pybind11;

// The picture of the region [x1_pct, x2_pct] x [y1_pct, y2_pct] (each clamped to 0..100; ValueError for
// nan or when the region is not wider and taller than 1 %) of `file_path`'s page `page` (PDF only,
// clamped to the pages there) magnified by `zoom`: {"status": "ok", "image_path", "region_pct",
// "image_size_px", "region_text"}. FileNotFoundError for a missing file.
py::object zoom_drawing_region(py::handle file_path, py::handle x1_pct, py::handle y1_pct, py::handle x2_pct,
                               py::handle y2_pct, py::handle page, py::handle zoom);

}  // namespace orvela::sheetlens
