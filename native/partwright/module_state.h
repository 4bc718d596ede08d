// SPDX-License-Identifier: MIT
// The part-modelling module's state: the feature-bounds registry (document key -> {feature name ->
// bounds record}) and the last contour warning of each sketch name. Both are Python dictionaries that the
// module shows as _FEATURE_LAYOUT_REGISTRY and _SKETCH_CONTOUR_WARNINGS and that other modules read and
// change as well, so each exists once in the process: the objects live here, in the shared library, and
// every module that uses them gets these same objects. They are created empty on first use and kept for
// the life of the process. Only the tools touch them, all on the COM worker's thread, so they take no
// lock of their own; callers hold the GIL.
//
// Contour warnings are keyed by sketch name alone, so sketches of one name in different parts share an
// entry. Beside the dictionary the module remembers, for each entry the sketch tools wrote, the document
// it was written for and the text written; a part that is created, reset or closed then drops only the
// entries last written for it, and only while they still hold the text written (an entry replaced since
// by someone else is left alone).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace orvela::partwright {

pybind11::dict feature_layout_registry();
pybind11::dict sketch_contour_warnings();

// Stores `warning` as the contour warning of the sketch `sketch_name`, drawn in the document whose key
// is `doc_key`, replacing the entry of that name whichever part wrote it.
void set_sketch_contour_warning(const std::string& doc_key, const std::string& sketch_name,
                                const std::string& warning);

// Removes the contour warning of `sketch_name` (the sketch was drawn again without a finding).
void remove_sketch_contour_warning(const std::string& sketch_name);

// Removes the contour warnings last written for the document whose key is `doc_key`.
void clear_document_sketch_warnings(const std::string& doc_key);

}  // namespace orvela::partwright
