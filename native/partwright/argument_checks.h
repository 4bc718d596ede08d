// SPDX-License-Identifier: MIT
// Checks of numeric tool arguments made before any host call, shared by the building and the editing
// tools so both refuse the same values with the same text. The arguments come from a language model: a
// nan or an infinity would become a coordinate of the host's geometry (and of the feature records and
// pictures made from it), and a value beyond the model space brings the host down.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "tooling/pytool.h"

namespace orvela::partwright {

// Refuses (ValueError) an argument whose value converts to a number that is not finite. None and a
// value that does not convert are left alone: the tool converts it where it uses it, and that
// conversion reports it.
void refuse_non_finite(pybind11::handle value, const char* name);

// refuse_non_finite, and refuses (ValueError) a number beyond the model space (sketch/model_space.h).
void refuse_unusable_number(pybind11::handle value, const char* name);

// The largest angle, in degrees either way, a tool hands to the host: a hundred turns. An angle is
// never reduced to one turn (a pattern's span and a plane's angle keep the value asked), so the bound
// only keeps out numbers no model means, which the host would take and answer "ok" to.
inline constexpr double kAngleLimitDeg = 36000.0;
// The largest density in g/cm³: far above any material (osmium is 22.6); the host keeps a part's
// density unchanged for a number such as 1e300 without saying so.
inline constexpr double kDensityLimitGCm3 = 1000.0;

// refuse_non_finite, and refuses (ValueError) an angle beyond ±kAngleLimitDeg.
void refuse_unusable_angle(pybind11::handle value, const char* name);

// refuse_non_finite, and refuses (ValueError) a density above kDensityLimitGCm3 (the tools refuse one
// that is not positive themselves, first, with their own text).
void refuse_unusable_density(pybind11::handle value, const char* name);

// The check of a building tool's numbers, for pytool::ToolModule::define: every parameter declared
// float (alone, optional or in a list) passes refuse_unusable_number, except that an angle (a name with
// "angle") passes refuse_unusable_angle. The parameters in `checked_by_tool` are left out: the tool
// refuses their bad values itself first, with its own text, and calls refuse_unusable_number on them
// right after.
pytool::ArgumentCheck tool_numbers_check(std::vector<std::string> checked_by_tool = {});

}  // namespace orvela::partwright
