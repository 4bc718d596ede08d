// SPDX-License-Identifier: MIT
// add_thread: a cosmetic metric thread (the host's thread designation, no geometry) on one cylindrical
// face of the active part, chosen through the face selection of `topology`. The host sets the nominal
// diameter from the face; the tool picks the coarse pitch of the nearest standard size unless one is
// given, and names the feature after the face's measured diameter. A thread needs a diameter to be
// named and pitched by: when the selection gives none, it is measured on the face itself, and a face
// that is no cylinder is refused rather than threaded as if it were M10.
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/holes/holes_host.h"
#include "partwright/host_access.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

using pytool::py_compare;
using pytool::py_float;
using pytool::py_str;
using pytool::py_truth;

namespace {

bool positive(py::handle v) { return !v.is_none() && above_zero(v); }

struct CoarsePitch {
  int size;
  double pitch;
};

// Metric coarse pitches by nominal size; the order decides ties (the smaller size wins).
constexpr std::array<CoarsePitch, 13> kCoarsePitches{{
    {3, 0.5}, {4, 0.7}, {5, 0.8}, {6, 1.0}, {8, 1.25}, {10, 1.5}, {12, 1.75},
    {14, 2.0}, {16, 2.0}, {18, 2.5}, {20, 2.5}, {24, 3.0}, {30, 3.5},
}};

const CoarsePitch& nearest_size(double d) {
  const CoarsePitch* best = &kCoarsePitches.front();
  for (const auto& row : kCoarsePitches) {
    if (std::fabs(row.size - d) < std::fabs(best->size - d)) best = &row;
  }
  return *best;
}

// The diameter of the face as the host measures it (GetCylinderParam: [ok, h, r]); ValueError when the
// face is no cylinder.
double measured_diameter(py::handle face, py::handle face_id) {
  py::object param = face.attr("GetDefinition")().attr("GetCylinderParam")();
  py::tuple p = py::tuple(param);
  const double r = p.size() >= 3 && py_truth(p[0]) ? py_float(p[2]) : 0.0;
  if (!(r > 0) || !std::isfinite(r)) {
    pytool::raise_python(PyExc_ValueError, "Не удалось определить диаметр резьбы: грань #" + py_str(face_id) +
                                       " не является цилиндрической. Укажите цилиндрическую грань "
                                       "(cylinder_face_id, cylinder_radius или selector).");
  }
  return 2.0 * r;
}

}  // namespace

const ToolDecl kAddThreadDecl{"add_thread",
                              {{"session", "KompasSession"},
                               {"pitch", "Optional[float]", nullptr},
                               {"length", "Optional[float]", nullptr},
                               {"all_length", "bool", true},
                               {"cylinder_face_id", "Optional[int]", nullptr},
                               {"cylinder_radius", "Optional[float]", nullptr},
                               {"selector", "Optional[str]", nullptr},
                               {"operation_name", "Optional[str]", nullptr}},
                              "dict[str, Any]",
                              "Добавляет условное обозначение метрической резьбы по ГОСТ на цилиндрическую грань\n"
                              "(наружный вал/болт или внутреннее отверстие)."};

py::object add_thread(py::handle session, py::handle pitch, py::handle length, py::handle all_length,
                      py::handle cylinder_face_id, py::handle cylinder_radius, py::handle selector,
                      py::handle operation_name) {
  py::tuple top = session.attr("get_top_part")();
  py::object part = top[2];
  session.attr("clear_errors")();

  py::object face_ids = py::none();
  if (!cylinder_face_id.is_none()) {
    py::list one;
    one.append(cylinder_face_id);
    face_ids = one;
  }
  py::object word = py::none();
  if (py_truth(selector)) {
    word = py::reinterpret_borrow<py::object>(selector);
  } else if (cylinder_face_id.is_none() && cylinder_radius.is_none()) {
    word = py::str("smallest_cylinder");
  }
  py::object picked = topology_module().attr("select_faces")(
      session, part, py::arg("face_ids") = face_ids, py::arg("selector") = word, py::arg("radius") = cylinder_radius,
      py::arg("surface_type") = "cylinder");
  auto [face, summary] = unpack_pair(picked[py::int_(0)]);
  py::object face_id = summary[py::str("face_id")];

  py::object listed = summary.attr("get")("diameter");
  const double d = py_truth(listed) ? py_float(listed) : measured_diameter(face, face_id);
  const CoarsePitch& size = nearest_size(d);
  const double p = positive(pitch) ? py_float(pitch) : size.pitch;

  py::object entity = part.attr("NewEntity")(c3d(session, "o3d_thread"));
  py::object def = entity.attr("GetDefinition")();
  py::setattr(def, "allLength", py::bool_(length.is_none() ? py_truth(all_length) : false));
  py::setattr(def, "autoDefinDr", py::bool_(true));
  py::setattr(def, "p", py::float_(p));
  if (positive(length)) {
    py::setattr(def, "allLength", py::bool_(false));
    py::setattr(def, "length", py::float_(py_float(length)));
  }
  def.attr("SetBaseObject")(face);

  py::object name =
      feature_name_or(operation_name, [&] { return "Thread_M" + py_format_g6(d) + "x" + py_format_g6(p); });
  py::setattr(entity, "name", name);
  if (!py_truth(entity.attr("Create")())) {
    pytool::raise_python(PyExc_RuntimeError, "Не удалось создать резьбу '" + py_str(name) + "' на грани #" +
                                                 py_str(face_id) + ". " + last_error_text(session));
  }
  part.attr("RebuildModel")();

  py::object dr = attr_or(def, "dr", py::int_(0));
  const double nominal = py_truth(dr) ? py_float(dr) : d;
  const bool whole = py_truth(def.attr("allLength"));
  return pytool::ToolResult("ok")
      .set("operation_name", name)
      .set("face_id", face_id)
      .set("nominal_diameter", py_round(nominal, 3))
      .set("pitch", p)
      .set("all_length", whole)
      .set("length", whole ? py::object(py::none()) : py::object(py::float_(py_float(def.attr("length")))))
      .dict();
}

}  // namespace orvela::partwright
