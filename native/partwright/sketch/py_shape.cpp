// SPDX-License-Identifier: MIT
// Primitive records read from Python objects.
#include "partwright/sketch/py_shape.h"

#include <climits>
#include <exception>

#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/sketch/model_space.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"

namespace orvela::partwright {

namespace {

// Reads primitive records out of Python objects and turns finished summaries back into a
// dictionary. The field readers share get(), which tells an absent key (nullopt) from one that
// holds None, so a default normally replaces only an absent key. Values wanted as doubles go
// through field_float, so that an oversized integer is refused by field name. The reader keeps a
// bare handle to the record, which the caller must therefore keep alive as long as the reader is
// in use.
[[noreturn]] void raise_key_error(std::string_view key) {
  // KeyError carries the key itself, as indexing a dict raises it.
  PyErr_SetObject(PyExc_KeyError, py::str(key.data(), key.size()).ptr());
  throw py::error_already_set();
}

// float(v) of a field; an integer too large for a float is refused as beyond the model space, naming
// the field, like any other value there (float() would only say "int too large to convert to float").
double field_float(py::handle v, std::string_view key) {
  try {
    return pytool::py_float(v);
  } catch (py::error_already_set& e) {
    // Only the overflow of a real Python int is reworded, for example 10**400; wrong types and
    // unreadable texts keep their Python error.
    if (!e.matches(PyExc_OverflowError) || !PyLong_Check(v.ptr())) throw;
  }
  throw UnsafeShapeValue("Значение '" + std::string(key) + "' вне пространства модели: " + model_space_bound_text() +
                         " (получено " + pytool::py_int_excerpt(v) + ").");
}

py::object item(py::handle container, size_t i) {
  PyObject* index = PyLong_FromSize_t(i);
  if (!index) throw py::error_already_set();
  // Any object that supports indexing will do, not just lists and tuples. The index is released
  // before the result is tested, so the failing path does not leak it, and the new reference
  // returned passes to the py::object.
  PyObject* v = PyObject_GetItem(container.ptr(), index);
  Py_DECREF(index);
  if (!v) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(v);
}

}  // namespace

PyShapeReader::PyShapeReader(py::handle shape) : shape_(shape) {
  // Checked once here so that get() can call the method without testing for it. The text matches
  // what Python says for a missing attribute.
  if (!PyDict_Check(shape.ptr()) && !has_attr(shape, "get")) {
    throw py::attribute_error("'" + pytool::py_type_name(shape) + "' object has no attribute 'get'");
  }
}

std::optional<py::object> PyShapeReader::get(std::string_view key) const {
  py::str k(key.data(), key.size());
  if (PyDict_Check(shape_.ptr())) {
    PyObject* v = PyDict_GetItemWithError(shape_.ptr(), k.ptr());
    if (!v) {
      // A null result has two meanings: the key is absent, or hashing or comparing it raised. Only
      // the pending error tells them apart.
      if (PyErr_Occurred()) throw py::error_already_set();
      return std::nullopt;
    }
    return py::reinterpret_borrow<py::object>(v);
  }
  static PyObject* missing = PyList_New(0);  // a marker no mapping returns
  py::object v = shape_.attr("get")(k, py::handle(missing));
  // Compared by identity, so an empty list stored under the key still counts as present.
  if (v.ptr() == missing) return std::nullopt;
  return v;
}

std::string PyShapeReader::type_text() const {
  auto v = get("type");
  return v ? pytool::py_str(*v) : std::string();
}

bool PyShapeReader::has(std::string_view key) const { return get(key).has_value(); }

bool PyShapeReader::is_set(std::string_view key) const {
  auto v = get(key);
  return v && !v->is_none();
}

double PyShapeReader::number(std::string_view key) const {
  auto v = get(key);
  if (!v) raise_key_error(key);
  return field_float(*v, key);
}

double PyShapeReader::number_or(std::string_view key, double dflt) const {
  auto v = get(key);
  return v ? field_float(*v, key) : dflt;
}

double PyShapeReader::number_or_if_false(std::string_view key, double dflt) const {
  auto v = get(key);
  // Here a None, a zero or an empty text also gives the default, where number_or would try to
  // convert it.
  return v && pytool::py_truth(*v) ? field_float(*v, key) : dflt;
}

int64_t PyShapeReader::integer_or(std::string_view key, int64_t dflt) const {
  auto v = get(key);
  if (!v) return dflt;
  return pytool::py_int_saturating(*v);
}

bool PyShapeReader::flag_or(std::string_view key, bool dflt) const {
  auto v = get(key);
  return v ? pytool::py_truth(*v) : dflt;
}

size_t PyShapeReader::point_count(std::string_view key) const {
  auto v = get(key);
  // A missing, null or empty list counts as zero points and leaves the complaint to the caller. A
  // true value without a length, such as the number 5, raises Python's TypeError below.
  if (!v || !pytool::py_truth(*v)) return 0;
  const Py_ssize_t n = PyObject_Length(v->ptr());
  if (n < 0) throw py::error_already_set();
  return static_cast<size_t>(n);
}

py::object PyShapeReader::point(std::string_view key, size_t i) const {
  auto v = get(key);
  if (!v) raise_key_error(key);
  return item(*v, i);
}

std::pair<double, double> PyShapeReader::point_xy(std::string_view key, size_t i) const {
  py::object p = point(key, i);
  // Reads positions 0 and 1 only: a third coordinate is ignored and a missing one raises Python's
  // own error. The key passed on names the whole list, not the point.
  const double x = field_float(item(p, 0), key);
  const double y = field_float(item(p, 1), key);
  return {x, y};
}

std::optional<std::pair<double, double>> PyShapeReader::try_point_xy(std::string_view key, size_t i) const {
  return pytool::value_or_on_error([&]() -> std::optional<std::pair<double, double>> { return point_xy(key, i); },
                                   std::nullopt);
}

std::vector<double> PyShapeReader::point_coords(std::string_view key, size_t i) const {
  std::vector<double> out;
  // Unlike point_xy, this converts every coordinate the point has, so [1, 2, 3] gives three values
  // and an empty point gives none.
  for (py::handle c : point(key, i)) out.push_back(field_float(c, key));
  return out;
}

py::dict summary_dict(const ShapeSummary& summary) {
  py::dict d;
  for (const auto& [key, value] : summary) {
    py::str k(key);
    // The branch is chosen by the exact type held, so a flag becomes a Python bool and not an int.
    // What is left after the four tests is text.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::vector<double>>) {
            py::list l;
            for (double x : v) l.append(py::float_(x));
            d[k] = l;
          } else if constexpr (std::is_same_v<T, bool>) {
            d[k] = py::bool_(v);
          } else if constexpr (std::is_same_v<T, double>) {
            d[k] = py::float_(v);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            d[k] = py::int_(v);
          } else {
            d[k] = py::str(v);
          }
        },
        value);
  }
  return d;
}

}  // namespace orvela::partwright
