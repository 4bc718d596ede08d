// SPDX-License-Identifier: MIT
// The sketch logic's face towards Python: primitive records read from the caller's objects with
// float(), int() and bool() as the same code would read them in Python, summaries as dictionaries, and
// the C++ errors of the logic turned into the Python errors they stand for. Callers hold the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

#include "partwright/sketch/shape_record.h"

namespace orvela::partwright {

namespace py = pybind11;

// A ShapeSpec given as a dict (read directly) or as any mapping with get() (read through it).
class PyShapeReader final : public ShapeReader {
 public:
  explicit PyShapeReader(py::handle shape);

  std::string type_text() const override;
  bool has(std::string_view key) const override;
  bool is_set(std::string_view key) const override;
  double number(std::string_view key) const override;
  double number_or(std::string_view key, double dflt) const override;
  double number_or_if_false(std::string_view key, double dflt) const override;
  int64_t integer_or(std::string_view key, int64_t dflt) const override;
  bool flag_or(std::string_view key, bool dflt) const override;
  size_t point_count(std::string_view key) const override;
  std::pair<double, double> point_xy(std::string_view key, size_t i) const override;
  std::optional<std::pair<double, double>> try_point_xy(std::string_view key, size_t i) const override;
  std::vector<double> point_coords(std::string_view key, size_t i) const override;

 private:
  std::optional<py::object> get(std::string_view key) const;
  py::object point(std::string_view key, size_t i) const;

  py::handle shape_;
};

// A summary as the dictionary the tools return (floats, ints, bools, texts, [x, y] lists).
py::dict summary_dict(const ShapeSummary& summary);

// Sets a Python exception of `type` with `message` and throws it as error_already_set.
[[noreturn]] void raise_python(PyObject* type, const std::string& message);

// Runs `f`, turning the logic's std::invalid_argument into ValueError and std::out_of_range into
// IndexError (as error_already_set, so a caller can chain them as causes).
template <class F>
auto with_python_errors(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::invalid_argument& e) {
    raise_python(PyExc_ValueError, e.what());
  } catch (const std::out_of_range& e) {
    raise_python(PyExc_IndexError, e.what());
  }
}

// An error in flight as error_already_set: a pybind11 exception (value_error, cast_error, ...) is set
// as the Python error it stands for first. Call only inside a catch block.
py::error_already_set current_python_error();

}  // namespace orvela::partwright
