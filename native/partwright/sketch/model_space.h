// SPDX-License-Identifier: MIT
// The model space the tools build in: the largest coordinate, size, distance or offset they hand to the
// host. The host's geometry has a bounded space of its own, and a value far outside it (1e300) does not
// fail there but brings the host down; so the tools refuse such a value themselves, before any host call.
// The bound sits well above any real part: the offset-plane names in the tools' own examples reach
// 1.23457e+06 mm, and a kilometre is 1e6 mm.
#pragma once

#include <cmath>
#include <string>

#include "common/pyfmt.h"

namespace orvela::partwright {

// |value| <= kModelSpaceLimitMm, the bound itself included.
inline constexpr double kModelSpaceLimitMm = 1e8;

inline bool within_model_space(double v) { return std::fabs(v) <= kModelSpaceLimitMm; }

// How the messages state the bound: "допускается не более 100000000.0 мм по модулю".
inline std::string model_space_bound_text() {
  return "допускается не более " + py_float_repr(kModelSpaceLimitMm) + " мм по модулю";
}

}  // namespace orvela::partwright
