// SPDX-License-Identifier: MIT
#include "partwright/argument_checks.h"

#include <cmath>
#include <optional>
#include <string>

#include "common/pyfmt.h"
#include "tooling/tool_decl.h"
#include "partwright/sketch/model_space.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

// float(value), or nullopt for None and a value that does not convert (left to the tool).
std::optional<double> number_of(pybind11::handle value) {
  if (value.is_none()) return std::nullopt;
  // This takes whatever Python's float() takes, so True counts as 1.0, and the text "nan" becomes
  // a nan that the finite check then refuses.
  PyObject* f = PyNumber_Float(value.ptr());
  if (!f) {
    // KeyboardInterrupt and SystemExit do not derive from Exception and must travel on; an
    // ordinary conversion error is cleared, because a Python error left pending would surface at
    // some later, unrelated call.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw pybind11::error_already_set();
    PyErr_Clear();
    return std::nullopt;
  }
  const double v = PyFloat_AS_DOUBLE(f);
  Py_DECREF(f);
  return v;
}

void refuse_if_not_finite(double v, const char* name) {
  if (!std::isfinite(v)) {
    pytool::raise_python(PyExc_ValueError,
                 std::string("Параметр ") + name + " должен быть конечным числом (получено " + py_float_repr(v) + ").");
  }
}

void refuse_if_beyond_model_space(double v, const char* name) {
  if (!within_model_space(v)) {
    pytool::raise_python(PyExc_ValueError, std::string("Параметр ") + name + " вне пространства модели: " +
                                       model_space_bound_text() + " (получено " + py_float_repr(v) + ").");
  }
}

// "Параметр angle_deg вне допустимого диапазона: допускается не более 36000.0° по модулю (получено 1e+300)."
void refuse_if_beyond(double v, double bound, const char* unit, const char* name) {
  // The bound itself is allowed: 36000.0 and -36000.0 pass as angles. A nan compares false here
  // and would slip through, so callers run refuse_if_not_finite first.
  if (std::fabs(v) > bound) {
    pytool::raise_python(PyExc_ValueError, std::string("Параметр ") + name +
                                               " вне допустимого диапазона: допускается не более " +
                                               py_float_repr(bound) + unit + " по модулю (получено " +
                                               py_float_repr(v) + ").");
  }
}

}  // namespace

void refuse_non_finite(pybind11::handle value, const char* name) {
  if (auto v = number_of(value)) refuse_if_not_finite(*v, name);
}

void refuse_unusable_number(pybind11::handle value, const char* name) {
  if (auto v = number_of(value)) {
    refuse_if_not_finite(*v, name);
    refuse_if_beyond_model_space(*v, name);
  }
}

void refuse_unusable_angle(pybind11::handle value, const char* name) {
  if (auto v = number_of(value)) {
    refuse_if_not_finite(*v, name);
    refuse_if_beyond(*v, kAngleLimitDeg, "°", name);
  }
}

void refuse_unusable_density(pybind11::handle value, const char* name) {
  if (auto v = number_of(value)) {
    refuse_if_not_finite(*v, name);
    refuse_if_beyond(*v, kDensityLimitGCm3, " г/см³", name);
  }
}

pytool::ArgumentCheck tool_numbers_check(std::vector<std::string> checked_by_tool) {
  // The list is moved into the closure because the check runs long after this function has
  // returned.
  return [skip = std::move(checked_by_tool)](const pytool::ToolArgs& args) {
    const ToolDecl& decl = args.decl();
    for (size_t i = 0; i < decl.params.size() && i < args.size(); ++i) {
      const ToolParam& p = decl.params[i];
      if (!scalar_kinds(parse_type_text(p.type)).real) continue;
      bool skipped = false;
      for (const auto& s : skip) skipped |= s == p.name;
      if (skipped) continue;
      // An angle is held to kAngleLimitDeg instead of the model space: angle_deg = 50000 is
      // refused, since 50000 > 36000.
      const bool angle = p.name.find("angle") != std::string::npos;
      const auto check = [&](pybind11::handle v) {
        if (angle) {
          refuse_unusable_angle(v, p.name.c_str());
        } else {
          refuse_unusable_number(v, p.name.c_str());
        }
      };
      pybind11::object v = args[i];
      // Lists and tuples are checked one level deep, and the message names the parameter, not the
      // item's position. A nested list does not convert to a float, so number_of gives nullopt and
      // it is left to the tool.
      if (PyList_Check(v.ptr()) || PyTuple_Check(v.ptr())) {
        for (pybind11::handle item : v) check(item);
      } else {
        check(v);
      }
    }
  };
}

}  // namespace orvela::partwright
