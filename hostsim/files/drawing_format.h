// SPDX-License-Identifier: MIT
// The host's file of a 2D document with content (.cdw drawing, .frw fragment): a header line naming
// the format and its version, then one UTF-8 JSON object:
//   orvela-kompas-2d 1
//   {"document_type": 1, "stamp": {"1": "Вал", ...},
//    "views": [{"number": 1, "name": "Вид 1", "scale": 1.0, "x": 0.0, "y": 0.0,
//               "segments": [[style, x1, y1, x2, y2], ...], "circles": [[style, xc, yc, r], ...],
//               "arcs": [[style, xc, yc, r, angle1, angle2], ...], "rectangles": [[style, x, y, w, h], ...],
//               "texts": [{"x": .., "y": .., "text": ".."}], "axis_lines": [[x1, y1, x2, y2], ...],
//               "dimensions": [{"kind": "linear" | "diametral" | "radial" | "angle",
//                               "x1", "y1", "x2", "y2" (linear) | "xc", "yc", "radius" (diametral, radial),
//                               "prefix", "suffix", "nominal_text", "nominal_value", "sign",
//                               "deviation_on", "high_deviation", "low_deviation"}, ...]}, ...]}
// Every list and text field may be left out (empty). Numbers are written so that they read back
// exactly. A file with the header and anything wrong after it is refused as damaged, never half read.
#pragma once

#include <memory>
#include <string>

#include "files/document_file.h"
#include "model/document.h"
#include "model/drawing.h"

namespace hostsim::files {

inline constexpr const char* kDrawingHeader = "orvela-kompas-2d";
inline constexpr int kDrawingVersion = 1;

// True when the file at `path` starts with this format's header line (whatever its version).
bool is_drawing_file(const std::string& path);

struct LoadedDrawing {
  std::unique_ptr<model::Document> document;  // already marked as saved at its path
  std::shared_ptr<model::Drawing> drawing;
};

// Reads the 2D document stored in `path`. Throws FileError: errc::kFileNotFound when there is no such
// file, errc::kFileUnreadable when it is damaged, of a newer version or not a drawing or fragment.
LoadedDrawing load_drawing_file(const std::string& path);
// The same from the file's text (`path` names it in the errors and the document).
LoadedDrawing parse_drawing(const std::string& text, const std::string& path);

// The whole text of the file at `path`. Throws FileError: errc::kFileNotFound when there is no such
// file, errc::kFileUnreadable when it cannot be read.
std::string read_document_text(const std::string& path);
// The refusal of a damaged 2D document file (errc::kFileUnreadable), saying `why`.
FileError damaged_file(const std::string& path, const std::string& why);
// The name of the file at `path`, extension included.
std::string file_name_of(const std::string& path);

// Writes `doc` with content `drawing` to `path` in one rename. Throws FileError (errc::kFileNotWritten).
void save_drawing_file(const model::Document& doc, const model::Drawing& drawing, const std::string& path);

}  // namespace hostsim::files
