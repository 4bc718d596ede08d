// SPDX-License-Identifier: MIT
// The read-out of the host's 2D drawings (.cdw, .frw and the vector formats the host opens): the stamp,
// each view's geometry, dimensions and texts with the roles of their line styles, and the host's own
// picture of the sheet, as one DrawingAnalysis record. It runs on the session's worker thread, as every
// host call does; callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::sheetlens {

namespace py = pybind11;

// The text of one host dimension: nominal value, sign, prefix, suffix, the text shown and deviations.
// Never fails: a host error leaves the record as read so far ({"nominal_value": None, "display_text": ""}
// at least).
py::dict read_dim_text(py::object session, py::object dim_obj);

// The record of the drawing `file_path` (found among the open documents by its resolved path, else
// opened) or, when it is None or empty, of the active document. A document this read opened is closed at
// the end when `close_after_read` is true, whether the read succeeded or raised. FileNotFoundError for a
// missing file, RuntimeError with the host's error when the host cannot open it, ValueError when there
// is no active document or it is no 2D drawing.
py::dict analyze_kompas_2d_in_session(py::object session, py::object file_path, py::object close_after_read,
                                      py::object render_png, py::object dpi);

// analyze_kompas_2d_in_session run as a job of the session's worker (with the sheet's picture at 200 dpi).
py::object run_host_job(py::object file_path, py::object close_after_read);

}  // namespace orvela::sheetlens
