// SPDX-License-Identifier: MIT
// DXF import: an ASCII DXF file opened as a fragment whose one view (number 0) holds the file's
// LINE, CIRCLE, ARC, LWPOLYLINE (as segments), TEXT, MTEXT and DIMENSION entities, in file order.
// Coordinates are taken as millimetres. An entity's line style comes from its linetype (its own or,
// BYLAYER, its layer's): CENTER* -> 3 axial, HIDDEN* / DASHED* -> 4 hidden, PHANTOM* / DIVIDE* -> 6;
// otherwise from its lineweight: under 0.35 mm -> 2 thin, else 1 main. Dimensions: rotated and
// aligned -> linear (with the place of their dimension line), diameter, radius, angular; a text
// override holding the measurement "<>" gives the prefix before it (a %%c just before it the ⌀
// sign) and the suffix after it (a text glued to it, a fit, stays with the value in the nominal
// text), one without it the nominal text. Texts are read in the file's code
// page (files/dxf_text.h), their control and formatting codes as the signs they stand for; a byte
// that cannot be read becomes U+FFFD. DWG files are refused: the host reads no DWG.
//
// The imported fragment keeps the DXF file as its path and is read-only, so a save never writes the
// host's own format over the DXF.
#pragma once

#include <string>

#include "files/drawing_format.h"

namespace hostsim::files {

// True when `path` ends in ".dxf" / ".dwg" (any letter case).
bool is_dxf_path(const std::string& path);
bool is_dwg_path(const std::string& path);

// Reads the DXF file `path` as a fragment. Throws FileError: errc::kFileNotFound, errc::kFileUnreadable
// (not a readable ASCII DXF).
LoadedDrawing load_dxf_file(const std::string& path);
LoadedDrawing parse_dxf(const std::string& text, const std::string& path);
// The refusal of a DWG file (FileError errc::kFileNotFound or errc::kFileUnreadable).
[[noreturn]] void refuse_dwg(const std::string& path);

}  // namespace hostsim::files
