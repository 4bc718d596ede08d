// SPDX-License-Identifier: MIT
// The built-in host constant sets, used when the host's own constant modules cannot be loaded: a fixed
// subset of the host's names with the host's values, gaps and all (the o3d_ codes are not consecutive,
// ksRasterFormatPNG is 3, pTop_Part is -1).
#pragma once

#include <utility>
#include <vector>

namespace orvela::hostlink {

const std::vector<std::pair<const char*, int>>& fallback_constants_2d();  // 14 names, in order
const std::vector<std::pair<const char*, int>>& fallback_constants_3d();  // 79 names, in order

}  // namespace orvela::hostlink
