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

// The check of a building tool's numbers, for pytool::ToolModule::define: every parameter declared
// float (alone, optional or in a list) passes refuse_unusable_number, except that an angle (a name with
// "angle") is only checked to be finite. The parameters in `checked_by_tool` are left out: the tool
// refuses their bad values itself first, with its own text, and calls refuse_unusable_number on them
// right after.
pytool::ArgumentCheck tool_numbers_check(std::vector<std::string> checked_by_tool = {});

}  // namespace orvela::partwright
