// SPDX-License-Identifier: MIT
// The Russian warnings of the world-space builders' checks after a build: a boss that hangs apart from
// the body, a boss sunk inside it, a cut that removed nothing. Numbers are written as repr() writes a
// float, so the agent reads back the very values it was given.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orvela::partwright {

std::string detached_boss_warning(const std::string& name, int64_t bodies_after);
std::string sunk_boss_warning(const std::string& name, double volume_delta);
// `box` is x0, x1, y0, y1, z0, z1 of the stored record; `volume_after` already rounded to 2 places.
std::string missed_cut_warning(const std::string& name, const std::array<double, 6>& box, double volume_after);

}  // namespace orvela::partwright
