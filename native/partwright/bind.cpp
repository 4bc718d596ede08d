// SPDX-License-Identifier: MIT
// Module orvela.partwright: the part-modelling tools. Loading it shows the module's two state
// dictionaries and defines its functions from their declarations (catalogue.h), in module order.
// Arguments arrive exactly as the caller passed them; each function converts what it computes with,
// the way the same Python code would (float() for offsets and shape fields, truth values for flags).
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tooling/pytool.h"
#include "partwright/alignment.h"
#include "partwright/catalogue.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
#include "partwright/shape_bbox.h"
#include "partwright/sketch/sketch_tools.h"
#include "partwright/world/world_tools.h"
#include "partwright/local/local_tools.h"
#include "partwright/holes/holes_tools.h"
#include "partwright/patterns/patterns_tools.h"
#include "partwright/inspect/inspect_tools.h"
#include "partwright/editing/editing_tools.h"
#include "partwright/export/export_tools.h"
#include "partwright/tools.h"

namespace py = pybind11;
using namespace orvela;
using namespace orvela::partwright;
using pytool::py_float;
using pytool::py_real;
using pytool::py_truth;

namespace {

// ---- alignment -----------------------------------------------------------------------------------------

// The alignment word: the default when `align` is false as a value, else the text trimmed and
// lower-cased. Anything but text fails here, as calling strip() on it would.
std::string align_word(py::handle align, const char* default_word) {
  if (!py_truth(align)) return default_word;
  if (!PyUnicode_Check(align.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(align) + "' object has no attribute 'strip'");
  }
  return normalize_align_word(align.cast<std::string>());
}

// The operands a formula reads, converted in the order the formula reads them; the others stay 0.
struct Operands {
  double ref_min = 0.0, ref_max = 0.0, size = 0.0;
};

Operands read_operands(AlignOperands uses, py::handle ref_min, py::handle ref_max, py::handle size) {
  Operands o;
  if (uses.ref_min) o.ref_min = py_real(ref_min);
  if (uses.ref_max) o.ref_max = py_real(ref_max);
  if (uses.size) o.size = py_real(size);
  return o;
}

double compute_aligned_span(py::handle ref_min, py::handle ref_max, py::handle size, py::handle align,
                            py::handle offset) {
  const std::string word = align_word(align, "min");
  const double off = py_float(offset);
  const auto kind = span_align_kind(word);
  if (!kind) throw py::value_error(unknown_span_align_message(align.cast<std::string>()));
  const Operands o = read_operands(span_operands(*kind), ref_min, ref_max, size);
  return aligned_span_start(*kind, o.ref_min, o.ref_max, o.size, off);
}

double compute_aligned_point(py::handle ref_min, py::handle ref_max, py::handle align, py::handle offset) {
  const std::string word = align_word(align, "center");
  const double off = py_float(offset);
  const auto kind = point_align_kind(word);
  if (!kind) throw py::value_error(unknown_point_align_message(align.cast<std::string>()));
  const Operands o = read_operands(point_operands(*kind), ref_min, ref_max, py::none());
  return aligned_point(*kind, o.ref_min, o.ref_max, off);
}

// ---- shape world box -------------------------------------------------------------------------------------

// A shape as the caller gave it: a dict is read directly, any other object through its get() (which an
// object without one fails, as it would in Python); required keys through indexing.
class PyShapeFields final : public ShapeFields {
 public:
  explicit PyShapeFields(py::handle shape) : shape_(shape) {
    if (!PyDict_Check(shape.ptr()) && !py::hasattr(shape, "get")) {
      throw py::attribute_error("'" + pytool::py_type_name(shape) + "' object has no attribute 'get'");
    }
  }

  std::string text_or(std::string_view key, std::string_view fallback) const override {
    auto v = get(key);
    return v ? pytool::py_str(*v) : std::string(fallback);
  }
  bool has(std::string_view key) const override { return get(key).has_value(); }
  bool truthy(std::string_view key) const override {
    auto v = get(key);
    return v && py_truth(*v);
  }
  double number(std::string_view key) const override {
    auto v = get(key);
    if (!v) {
      // KeyError carries the key itself, as indexing a dict raises it.
      PyErr_SetObject(PyExc_KeyError, py::str(key.data(), key.size()).ptr());
      throw py::error_already_set();
    }
    return py_float(*v);
  }
  double number_or(std::string_view key, double fallback) const override {
    auto v = get(key);
    return v ? py_float(*v) : fallback;
  }
  std::vector<std::pair<double, double>> points(std::string_view key) const override {
    std::vector<std::pair<double, double>> out;
    auto v = get(key);
    if (!v || !py_truth(*v)) return out;
    for (py::handle p : *v) {
      const double u = py_float(p[py::int_(0)]);
      const double w = py_float(p[py::int_(1)]);
      out.emplace_back(u, w);
    }
    return out;
  }

 private:
  std::optional<py::object> get(std::string_view key) const {
    py::str k(key.data(), key.size());
    if (PyDict_Check(shape_.ptr())) {
      PyObject* v = PyDict_GetItemWithError(shape_.ptr(), k.ptr());
      if (!v) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return std::nullopt;
      }
      return py::reinterpret_borrow<py::object>(v);
    }
    static PyObject* missing = PyList_New(0);  // a marker no mapping returns
    py::object v = shape_.attr("get")(k, py::handle(missing));
    if (v.ptr() == missing) return std::nullopt;
    return v;
  }

  py::handle shape_;
};

py::tuple estimate_shapes_world_bbox(py::handle plane_axis, py::handle plane_coord, py::handle shapes,
                                     py::handle extent, py::handle symmetric) {
  PlaneExtents extents;
  for (py::handle sh : shapes) add_shape_extents(PyShapeFields(sh), extents);
  const bool sym = py_truth(symmetric);
  const double coord = py_real(plane_coord);
  const double ext = py_real(extent);
  if (!PyUnicode_Check(plane_axis.ptr())) {
    throw py::attribute_error("'" + pytool::py_type_name(plane_axis) + "' object has no attribute 'upper'");
  }
  const WorldBox b = world_box_of_extents(extents, plane_axis.cast<std::string>(), coord, ext, sym);
  return py::make_tuple(b.x0, b.x1, b.y0, b.y1, b.z0, b.z1);
}

}  // namespace

PYBIND11_MODULE(partwright, m) {
  m.doc() = module_doc();
  m.attr("_FEATURE_LAYOUT_REGISTRY") = feature_layout_registry();
  m.attr("_SKETCH_CONTOUR_WARNINGS") = sketch_contour_warnings();

  pytool::ToolModule tools(m);
  tools.annotation_name("KompasSession", py::module_::import("orvela.hostlink").attr("KompasSession"));

  // `topology` is a sibling the tools call for faces; the module cannot work without it, so it is
  // imported now and a missing one fails the import of this module.
  topology_module();

  // Module order: the part-modelling core, the sketches and solid features, then the model inspection.
  tools.define(core_decl("_doc_key"), [](py::handle doc7) { return doc_key(doc7); });
  tools.define(core_decl("_clear_doc_layout"), [](py::handle doc7) { clear_doc_layout(doc7); });
  tools.define(core_decl("_record_feature_bounds"), record_feature_bounds);
  tools.define(core_decl("_get_bodies_count"), get_bodies_count);
  tools.define(core_decl("_get_solid_volume_mm3"), get_solid_volume_mm3);
  tools.define(core_decl("_resolve_ref_bounds"), resolve_ref_bounds);
  tools.define(core_decl("_compute_aligned_span"), compute_aligned_span);
  tools.define(core_decl("_compute_aligned_point"), compute_aligned_point);
  tools.define(core_decl("_estimate_shapes_world_bbox"), estimate_shapes_world_bbox);
  tools.define(core_decl("list_feature_layout"), list_feature_layout);
  tools.define(core_decl("reset_part"), reset_part);
  tools.define(core_decl("_resolve_base_plane_entity"), resolve_base_plane_entity);
  tools.define(core_decl("_resolve_axis_entity"), resolve_axis_entity);
  tools.define(core_decl("_has_solid_body"), has_solid_body);
  tools.define(core_decl("_normalize_cad_name"), normalize_cad_name_py);
  tools.define(core_decl("_find_sketch_entity"), find_sketch_entity);
  tools.define(core_decl("_find_operations_by_names"), find_operations_by_names);
  tools.define(core_decl("get_kompas_status"), get_kompas_status);
  tools.define(core_decl("create_part"), create_part);
  tools.define(core_decl("open_document"), open_document);
  tools.define(core_decl("save_document"), save_document);
  tools.define(core_decl("close_document"), close_document);
  tools.define(core_decl("create_offset_plane"), create_offset_plane);
  tools.define(core_decl("create_angled_plane"), create_angled_plane);
  define_sketch_tools(tools);
  define_local_tools(tools);
  define_hole_tools(tools);
  define_pattern_tools(tools);
  define_world_tools(tools);
  tools.define(core_decl("get_bounding_box"), get_bounding_box);
  define_inspect_tools(tools);
  define_editing_tools(tools);
  define_export_tools(tools);
}
