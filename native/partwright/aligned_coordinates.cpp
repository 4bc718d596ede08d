// SPDX-License-Identifier: MIT
// _compute_aligned_span and _compute_aligned_point: the alignment arithmetic (alignment.h) over the
// caller's values, converted as the same Python code converts them: the word trimmed and lower-cased
// (anything but text fails as calling strip() on it would), the offset through float(), and only the
// operands a group's formula reads through arithmetic, in the order it reads them.
#include <pybind11/pybind11.h>

#include <string>

#include "partwright/alignment.h"
#include "partwright/tools.h"
#include "tooling/pytool.h"

namespace orvela::partwright {

namespace {

using pytool::py_float;
using pytool::py_real;
using pytool::py_truth;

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

}  // namespace

const ToolDecl kComputeAlignedSpanDecl{"_compute_aligned_span",
    {{"ref_min", "float"}, {"ref_max", "float"}, {"size", "float"}, {"align", "str"}, {"offset", "float", 0.0}},
    "float",
    "Вычисляет начальную координату `start` отрезка `[start .. start + size]` относительно опорного "
    "`[ref_min .. ref_max]`:\n"
    "- center/middle/mid: по центру опорного отрезка, плюс offset;\n"
    "- min/left/front/bottom/from_min/inset_min: от ref_min внутрь на offset;\n"
    "- max/right/back/top: вплотную к ref_max, плюс offset;\n"
    "- from_max/inset_max/from_top/from_back/from_right: от ref_max внутрь на offset;\n"
    "- after/on_top/above/outside_max/next_to_max: снаружи за ref_max, плюс offset;\n"
    "- before/under/below/outside_min/next_to_min: снаружи перед ref_min, с зазором offset;\n"
    "- abs/world/absolute: абсолютная мировая координата offset."};

double compute_aligned_span(py::handle ref_min, py::handle ref_max, py::handle size, py::handle align,
                            py::handle offset) {
  const std::string word = align_word(align, "min");
  const double off = py_float(offset);
  const auto kind = span_align_kind(word);
  if (!kind) throw py::value_error(unknown_span_align_message(align.cast<std::string>()));
  const Operands o = read_operands(span_operands(*kind), ref_min, ref_max, size);
  return aligned_span_start(*kind, o.ref_min, o.ref_max, o.size, off);
}

const ToolDecl kComputeAlignedPointDecl{"_compute_aligned_point",
    {{"ref_min", "float"}, {"ref_max", "float"}, {"align", "str"}, {"offset", "float", 0.0}}, "float",
    "Вычисляет мировую координату ТОЧКИ (например, центра цилиндра/отверстия) относительно "
    "`[ref_min .. ref_max]`:\n"
    "- center/middle/mid: середина опорного отрезка плюс offset;\n"
    "- min/from_min/left/front/bottom: ref_min + offset;\n"
    "- max/from_max/right/back/top: ref_max - offset;\n"
    "- after/on_top/above/outside_max: ref_max + offset (снаружи);\n"
    "- before/under/below/outside_min: ref_min - offset (снаружи);\n"
    "- abs/world/absolute: абсолютная мировая координата offset."};

double compute_aligned_point(py::handle ref_min, py::handle ref_max, py::handle align, py::handle offset) {
  const std::string word = align_word(align, "center");
  const double off = py_float(offset);
  const auto kind = point_align_kind(word);
  if (!kind) throw py::value_error(unknown_point_align_message(align.cast<std::string>()));
  const Operands o = read_operands(point_operands(*kind), ref_min, ref_max, py::none());
  return aligned_point(*kind, o.ref_min, o.ref_max, off);
}

}  // namespace orvela::partwright
