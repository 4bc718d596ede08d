// SPDX-License-Identifier: MIT
#include "shapesmith/tool_support.h"

#include <cmath>

#include "common/pycompat.h"
#include "common/pyfmt.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"

namespace orvela::shapesmith {

// After the first import this is a lookup of the loaded module, and the attribute is fetched
// afresh on every call. A missing attribute surfaces as the Python AttributeError.
py::object partwright_fn(const char* name) { return py::module_::import("orvela.partwright").attr(name); }
py::object shapesmith_fn(const char* name) { return py::module_::import("orvela.shapesmith").attr(name); }

// Trailing zeros disappear, so 3.0 becomes "3"; a large value such as 1234567 turns into
// "1.23457e+06".
std::string g6(double v) { return py_format_g6(v); }

void create_or_raise(py::handle session, py::handle entity, const std::string& refusal, const std::string& hint) {
  // Any false answer counts as a refusal, None and 0 included. A Python exception from Create()
  // itself passes through without `refusal` in front of it.
  if (py_truth(entity.attr("Create")())) return;
  raise_runtime(refusal + partwright::host_error_or(session, hint));
}

void raise_value(const std::string& message) {
  PyErr_SetString(PyExc_ValueError, message.c_str());
  // error_already_set picks up the pending Python error when it is constructed, so the error must
  // be set first.
  throw py::error_already_set();
}

void raise_runtime(const std::string& message) {
  PyErr_SetString(PyExc_RuntimeError, message.c_str());
  throw py::error_already_set();
}

void check_number(py::handle value, const char* name) { partwright::refuse_unusable_number(value, name); }

void check_point_list(py::handle points, const char* what) {
  // Only lists and tuples are examined; other values return unchecked. The count is tested before
  // the walk, so an oversized list is refused without visiting its points.
  if (!PyList_Check(points.ptr()) && !PyTuple_Check(points.ptr())) return;
  const size_t n = py::len(points);
  if (n > kMaxCurvePoints) {
    raise_value(std::string("Слишком много точек ") + what + ": " + std::to_string(n) + " (допускается не более " +
                std::to_string(kMaxCurvePoints) + ").");
  }
  size_t i = 0;
  for (py::handle p : points) {
    if (PyList_Check(p.ptr()) || PyTuple_Check(p.ptr())) {
      // All coordinates of a point share one label, such as points[3] when `what` is "points".
      // Items that are not lists or tuples are skipped but still counted, so the index matches the
      // caller's list.
      const std::string label = std::string(what) + "[" + std::to_string(i) + "]";
      for (py::handle v : p) check_number(v, label.c_str());
    }
    ++i;
  }
}

namespace {

void check_inside(py::handle value, const std::string& what, int depth) {
  // The limit also ends the walk through a list that contains itself. The outermost value is depth
  // 0, and anything deeper than 8 is left unchecked.
  if (depth > 8) return;
  // Python's bool is a subclass of int, so it must be let through before the number test below.
  if (PyBool_Check(value.ptr())) return;
  if (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr())) {
    check_number(value, what.c_str());
  } else if (PyDict_Check(value.ptr())) {
    for (auto item : py::reinterpret_borrow<py::dict>(value)) {
      // Text keys appear quoted in the label and other keys as [?]: the radius in [{"r": 5}] is
      // labelled `what` + [0]['r'].
      const std::string key = PyUnicode_Check(item.first.ptr()) ? py_str_repr(item.first.cast<std::string>()) : "?";
      check_inside(item.second, what + "[" + key + "]", depth + 1);
    }
  } else if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
    size_t i = 0;
    for (py::handle v : value) check_inside(v, what + "[" + std::to_string(i++) + "]", depth + 1);
  }
}

}  // namespace

void check_numbers_inside(py::handle value, const std::string& what) { check_inside(value, what, 0); }

size_t point_count(py::handle points) {
  // Text and bytes are sequences in Python, so they need their own test; otherwise their length
  // would pass for a number of points.
  if (points.is_none() || PyUnicode_Check(points.ptr()) || PyBytes_Check(points.ptr()) ||
      PyDict_Check(points.ptr()) || !PySequence_Check(points.ptr()))
    return 0;
  return py::len(points);
}

void raise_too_many_turns(const char* what, double turns) {
  raise_value(std::string("Число витков ") + what + " слишком велико: " + py_format_g6(turns) +
              " (допускается не более " + py_format_g6(kMaxSpiralTurns) + ").");
}

std::string feature_effect_warning(const std::string& name, bool cut, double volume_before, double volume_after,
                                   long long bodies_before, long long bodies_after) {
  const double delta = volume_after - volume_before;
  if (cut) {
    // A cut warns only if there was material to remove: 1000 to 999.995 changes by less than 0.01
    // and warns, while a starting volume of 0.001 or less does not. A cut that splits one body
    // into two gets no warning, as the body count is tested only for additions.
    if (volume_before > 0.001 && std::fabs(delta) < 0.01) {
      return "Вырез '" + name + "' не удалил материал (изменение объёма " + py_float_repr(py_round(delta, 2)) +
             " мм³): профиль не пересекает тело — проверьте положение эскиза и траектории.";
    }
    return "";
  }
  // Going from 1 body to 2 means the addition did not merge; from 0 to 1 is simply the first body.
  if (bodies_before >= 1 && bodies_after > bodies_before) {
    return "Операция '" + name + "' создала отдельное тело (тел: " + std::to_string(bodies_before) + " → " +
           std::to_string(bodies_after) + ", изменение объёма " + py_float_repr(py_round(delta, 2)) +
           " мм³): оно не касается основного тела — проверьте положение сечений.";
  }
  return "";
}

}  // namespace orvela::shapesmith

namespace orvela::shapesmith {
long long py_int(py::handle v) {
  // PyNumber_Long returns a new reference, or null with the Python error set, hence the steal and
  // the check. 2.9 becomes 2 and -2.9 becomes -2.
  py::object i = py::reinterpret_steal<py::object>(PyNumber_Long(v.ptr()));
  if (!i) throw py::error_already_set();
  return i.cast<long long>();
}
}  // namespace orvela::shapesmith
