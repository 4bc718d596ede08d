// SPDX-License-Identifier: MIT
// What the advanced geometry tools share: the neighbouring modules' functions looked up at call time
// (so a caller that replaces one on its module is obeyed, as Python code would be), automatic names, and
// the checks of argument values made before any host call. The host's last error as text is the tools'
// shared rule of partwright/host_access.h.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "tooling/pytool.h"
#include "partwright/host_access.h"

namespace orvela::shapesmith {

namespace py = pybind11;
using namespace pybind11::literals;
using pytool::py_compare;
using pytool::py_float;
using pytool::py_str;
using pytool::py_truth;

using partwright::feature_name_or;
using partwright::host_error_or;
using partwright::last_error_text;

// orvela.partwright.<name> / orvela.shapesmith.<name>, read now.
py::object partwright_fn(const char* name);
py::object shapesmith_fn(const char* name);

// format(float(v), "g"): the six-digit general form of automatic names.
std::string g6(double v);

// Create() of a filled entity; when the host refuses, a RuntimeError `refusal` + the host's last error
// (or `hint` when the host gives none).
void create_or_raise(py::handle session, py::handle entity, const std::string& refusal, const std::string& hint = "");

// Sets a Python exception of `type` with `message` and throws it.
[[noreturn]] void raise_value(const std::string& message);
[[noreturn]] void raise_runtime(const std::string& message);

// A point list as the curve tools take it: at most this many points in one call, so one call cannot tie
// up the host's thread; and every coordinate finite and within the model space (ValueError naming the
// point otherwise). Values that do not convert are left to the tool's own conversion.
inline constexpr size_t kMaxCurvePoints = 10000;
void check_point_list(py::handle points, const char* what);
// The number of points of a point list; 0 for None or anything that is no list of points (a number,
// a text), which callers refuse as too few points.
size_t point_count(py::handle points);

// Every number inside `value` (dict values, list and tuple items, to a bounded depth) finite and within the
// model space; the ValueError names it by its place, `what` followed by its keys and indices.
void check_numbers_inside(py::handle value, const std::string& what);

// The most turns one spiral may have.
inline constexpr double kMaxSpiralTurns = 1000.0;
// "Число витков ... не более 1000" refusal of `turns`.
[[noreturn]] void raise_too_many_turns(const char* what, double turns);

// A numeric value within the model space and finite (ValueError naming `name` otherwise); None and values
// that do not convert are left alone.
void check_number(py::handle value, const char* name);

// The warning of a cut that removed nothing or a boss that stands apart, for a sweep or a loft; "" when
// neither holds.
std::string feature_effect_warning(const std::string& name, bool cut, double volume_before, double volume_after,
                                   long long bodies_before, long long bodies_after);

}  // namespace orvela::shapesmith

namespace orvela::shapesmith {
// [a, b] as a Python list.
inline py::list pair_list(double a, double b) {
  py::list l;
  l.append(a);
  l.append(b);
  return l;
}
}  // namespace orvela::shapesmith

namespace orvela::shapesmith {
// int(v) as Python converts it (a float truncated); raises what int() raises, OverflowError beyond 64 bits.
long long py_int(py::handle v);
}  // namespace orvela::shapesmith
