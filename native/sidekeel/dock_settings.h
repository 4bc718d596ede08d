// SPDX-License-Identifier: MIT
// The whole-number settings the dock's layout reads (its width for the feed's wrap lengths). The settings
// file is the user's to edit and the loader passes its values on unchecked, so a value int() cannot take
// must not stop the panel: it counts as the setting's default, while the record and the file keep it.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace orvela::sidekeel {

namespace py = pybind11;

// The dock width when the settings hold none, or one int() cannot take.
inline constexpr int64_t kDefaultDockWidth = 316;

// int(settings.get(key, fallback)), saturated to 64 bits; `fallback` when int() refuses the value (not a
// number nor the text of a whole number, a float that is not finite). A failure of the record's own
// get() passes through. Callers hold the GIL.
int64_t setting_int_or(py::handle settings, const char* key, int64_t fallback);

}  // namespace orvela::sidekeel
