// SPDX-License-Identifier: MIT
// The host's model space: every coordinate, size and distance of a definition or a sketch object lies
// within ±kModelSpaceLimit mm, and a value outside it (NaN and the infinities too) is refused with
// errc::kOutsideModelSpace. The bound is far above every size a real part uses (100 km), and far below
// where the kernel's arithmetic breaks down: its tolerances are fixed lengths (1e-7 mm), which sizes
// near 1e15 mm already swallow, and at 1e300 its bounding boxes overflow.
#pragma once

#include <cmath>

namespace hostsim {

inline constexpr double kModelSpaceLimit = 1e8;  // mm

// Whether `v` (mm) lies in the model space; false for NaN and the infinities.
inline bool in_model_space(double v) { return std::fabs(v) <= kModelSpaceLimit; }

}  // namespace hostsim
