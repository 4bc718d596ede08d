// SPDX-License-Identifier: MIT
// get_bounding_box: the part's overall axis-aligned box, read from the host's GetGabarit. It never
// reports garbage: the host answers a part without a body with corners of the order of 1e+300, and any
// answer that is not a clean, finite, ordered box becomes the one empty form (zeros and `empty` true).
#include <array>

#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "partwright/part_box.h"
#include "partwright/tools.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

py::list triple(const std::array<double, 3>& v) {
  py::list out;
  for (double d : v) out.append(py::float_(d));
  return out;
}

py::dict empty_box() {
  py::dict box;
  box["min"] = triple({0.0, 0.0, 0.0});
  box["max"] = triple({0.0, 0.0, 0.0});
  box["size"] = triple({0.0, 0.0, 0.0});
  box["empty"] = true;
  return box;
}

// The box of a GetGabarit answer: a tuple or list of at least 7 items whose first is true and whose
// next six convert to floats.
std::optional<PartBox> box_of_answer(py::handle answer) {
  if (!PyTuple_Check(answer.ptr()) && !PyList_Check(answer.ptr())) return std::nullopt;
  py::sequence items = py::reinterpret_borrow<py::sequence>(answer);
  if (py::len(items) < 7 || !pytool::py_truth(items[0])) return std::nullopt;
  std::array<double, 6> corners;
  for (size_t i = 0; i < 6; ++i) corners[i] = pytool::py_float(items[i + 1]);
  return part_box_from_corners(corners);
}

}  // namespace

const ToolDecl kGetBoundingBoxDecl{
    "get_bounding_box",
    {{"session", "KompasSession"}, {"part5", "Any", nullptr}},
    "dict[str, Any]",
    "Возвращает габаритный параллелепипед 3D-модели (мм). Отсекает мусорные значения 1e+300 для пустой детали."};

py::dict get_bounding_box(py::handle session, py::handle part5_arg) {
  py::object part5 = py::reinterpret_borrow<py::object>(part5_arg);
  if (part5.is_none()) part5 = py::tuple(session.attr("get_top_part")())[2];
  std::optional<PartBox> box;
  try {
    box = box_of_answer(part5.attr("GetGabarit")(true, true));
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
  } catch (const std::exception&) {
    // A conversion that fails inside the binding is an unusable answer like any other.
  }
  if (!box) return empty_box();
  py::dict out;
  out["min"] = triple(box->min);
  out["max"] = triple(box->max);
  out["size"] = triple(box->size);
  return out;
}

}  // namespace orvela::partwright
