// SPDX-License-Identifier: MIT
// The sketch logic's face towards Python: primitive records read from the caller's objects with
// float(), int() and bool() as the same code would read them in Python, summaries as dictionaries, and
// the C++ errors of the logic turned into Python errors by tooling/py_errors.h. Callers hold the GIL.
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

}  // namespace orvela::partwright
