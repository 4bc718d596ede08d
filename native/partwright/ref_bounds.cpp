// SPDX-License-Identifier: MIT
// _resolve_ref_bounds: the world box a relative placement is measured against: the whole part for a
// model word, else an earlier feature recorded in the feature-bounds registry, found by its exact name
// or, failing that, by a part of its name, both without regard to letter case. Model words win over
// feature names, an exact match over an earlier partial one.
#include "common/pycompat.h"
#include "tooling/pytool.h"
#include "partwright/feature_bounds.h"
#include "partwright/host_access.h"
#include "partwright/module_state.h"
#include "partwright/tools.h"

namespace orvela::partwright {

namespace {

py::dict model_box(const double (&lower)[3], const double (&upper)[3], const double (&size)[3], bool centred) {
  const char* axes[] = {"x", "y", "z"};
  py::dict box;
  for (int i = 0; i < 3; ++i) {
    box[py::str(std::string(axes[i]) + "0")] = lower[i];
    box[py::str(std::string(axes[i]) + "1")] = upper[i];
  }
  for (int i = 0; i < 3; ++i) box[py::str(std::string("d") + axes[i])] = size[i];
  for (int i = 0; i < 3; ++i) {
    box[py::str(std::string("c") + axes[i])] = centred ? rounded_centre(lower[i], upper[i]) : 0.0;
  }
  return box;
}

double item(py::handle seq, int i) { return pytool::py_float(seq[py::int_(i)]); }

}  // namespace

const ToolDecl kResolveRefBoundsDecl{
    "_resolve_ref_bounds",
    {{"session", "KompasSession"}, {"ref", "Optional[str]", nullptr}},
    "tuple[dict[str, Any], str]",
    "Возвращает мировой бокс `{x0, x1, y0, y1, z0, z1, cx, cy, cz, dx, dy, dz}` опорного элемента:\n"
    "- ref = None, '', 'model', 'part', 'body', 'all', 'деталь', 'модель' -> габарит всей детали;\n"
    "- иначе имя ранее построенного элемента из реестра координат (точное имя или его часть).\n"
    "Возвращает пару (бокс, метка)."};

py::tuple resolve_ref_bounds(py::handle session, py::handle ref) {
  py::tuple top = session.attr("get_top_part")();
  py::object doc7 = top[1], part5 = top[2];
  const std::string key = py_lower(stripped_text_or(ref, "model"));

  if (is_model_reference(key)) {
    py::dict box = get_bounding_box(session, part5);
    py::object empty = box.attr("get")("empty", false);
    const bool zero_size = item(box["size"], 0) == 0.0 && item(box["size"], 1) == 0.0 && item(box["size"], 2) == 0.0;
    if (pytool::py_truth(empty) || zero_size) {
      const double zeros[3] = {0.0, 0.0, 0.0};
      return py::make_tuple(model_box(zeros, zeros, zeros, false), "origin(0,0,0)");
    }
    double lower[3], upper[3], size[3];
    for (int i = 0; i < 3; ++i) {
      lower[i] = item(box["min"], i);
      upper[i] = item(box["max"], i);
      size[i] = item(box["size"], i);
    }
    return py::make_tuple(model_box(lower, upper, size, true), "model");
  }

  py::object entries = feature_layout_registry().attr("get")(doc_key(doc7), py::dict());
  py::list names;
  py::object match = py::none();
  for (py::handle name : entries) {
    names.append(name);
    if (match.is_none() && py_lower(pytool::py_str(name)) == key) match = py::reinterpret_borrow<py::object>(name);
  }
  if (match.is_none()) {
    for (py::handle name : names) {
      if (py_lower(pytool::py_str(name)).find(key) != std::string::npos) {
        match = py::reinterpret_borrow<py::object>(name);
        break;
      }
    }
  }
  // A new mapping: the caller may change it without touching the registry.
  if (!match.is_none()) return py::make_tuple(py::module_::import("builtins").attr("dict")(entries[match]), match);

  py::list available;
  available.append(py::str("model"));
  for (py::handle name : names) available.append(name);
  throw py::value_error("Опорный элемент ref='" + pytool::py_str(ref) + "' не найден. Доступные опорные элементы: " +
                        py::repr(available).cast<std::string>());
}

}  // namespace orvela::partwright
