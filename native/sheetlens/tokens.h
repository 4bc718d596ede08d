// SPDX-License-Identifier: MIT
// The engineering tokens of a drawing's text (diameters, radii, threads, chamfers, hole notes, materials
// and standards) and the cleaning of the host's and MuPDF's text before they are looked for. The patterns
// are Python regular expressions whose exact semantics (Unicode \d, \s, \b, code-point ranges, case
// folding) the callers rely on, so they run on CPython's own `re`, compiled once when the module loads.
// Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::sheetlens {

namespace py = pybind11;

// Compiles the patterns; called once, when the module loads, before any function below.
void compile_patterns();

// A drawing text with the no-break spaces made plain and the GOST fonts' Ç/ç before a number read as the
// diameter sign; "" for None or "". Raises TypeError for anything but str.
py::str normalize_gost_pdf_text(py::handle raw);

// The tokens of each class found in a text (at most 30 per class, first occurrences, in order), keyed
// by class; classes without a token are left out. None or "" give {}; anything but str raises TypeError.
py::dict extract_engineering_tokens(py::handle raw);

// The compiled pattern of the host's stamp cell markup ^(#<n>~<text>)<codes>~, whose group 1 is the text.
py::handle stamp_markup();

}  // namespace orvela::sheetlens
