// SPDX-License-Identifier: MIT
// Checks of numeric tool arguments made before any host call, shared by the building and the editing
// tools so both refuse the same values with the same text.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::partwright {

// Refuses (ValueError) an argument whose value converts to a number that is not finite. None and a
// value that does not convert are left alone: the tool converts it where it uses it, and that
// conversion reports it.
void refuse_non_finite(pybind11::handle value, const char* name);

}  // namespace orvela::partwright
