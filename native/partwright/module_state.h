// SPDX-License-Identifier: MIT
// The part-modelling module's state: the feature-bounds registry (document key -> {feature name ->
// bounds record}) and the last contour warning of each sketch name. Both are Python dictionaries that the
// module shows as _FEATURE_LAYOUT_REGISTRY and _SKETCH_CONTOUR_WARNINGS and that other modules read and
// change as well, so each exists once in the process: the objects live here, in the shared library, and
// every module that uses them gets these same objects. They are created empty on first use and kept for
// the life of the process. Only the tools touch them, all on the COM worker's thread, so they take no
// lock of their own; callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::partwright {

pybind11::dict feature_layout_registry();
pybind11::dict sketch_contour_warnings();

}  // namespace orvela::partwright
