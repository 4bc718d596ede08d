// SPDX-License-Identifier: MIT
// Module orvela.shapesmith: advanced geometry. Loading it binds `select_faces` from topology (the draft
// reads it from this module at call time), shows the keyway table and defines the functions from their
// declarations (catalogue.h), in module order. The building tools refuse a number that is not finite or
// lies beyond the model space before any host call; the two pure functions keep their own rules.
#include <pybind11/pybind11.h>

#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "shapesmith/catalogue.h"
#include "shapesmith/tools.h"

namespace py = pybind11;
using namespace orvela;
using namespace orvela::shapesmith;

PYBIND11_MODULE(shapesmith, m) {
  m.doc() = module_doc();
  m.attr("select_faces") = py::module_::import("orvela.topology").attr("select_faces");
  m.attr("GOST_23360_KEYWAYS") = keyway_table();

  pytool::ToolModule tools(m);
  tools.annotation_name("KompasSession", py::module_::import("orvela.hostlink").attr("KompasSession"));
  const auto checked = [] { return partwright::tool_numbers_check(); };

  tools.define(shapesmith_decl("lookup_gost_keyway"), lookup_gost_keyway);
  tools.define(shapesmith_decl("create_keyway_3d"), create_keyway_3d, checked());
  tools.define(shapesmith_decl("apply_draft"), apply_draft, checked());
  tools.define(shapesmith_decl("_generate_involute_gear_points"), generate_involute_gear_points);
  tools.define(shapesmith_decl("create_gear_3d"), create_gear_3d, checked());
  tools.define(shapesmith_decl("create_spiral_3d"), create_spiral_3d, checked());
  tools.define(shapesmith_decl("create_spring_3d"), create_spring_3d, checked());
  tools.define(shapesmith_decl("create_physical_thread_3d"), create_physical_thread_3d, checked());
  tools.define(shapesmith_decl("_find_path_entity"), find_path_entity);
  tools.define(shapesmith_decl("create_curve_3d"), create_curve_3d, checked());
  tools.define(shapesmith_decl("sweep_along_path"), sweep_along_path, checked());
  tools.define(shapesmith_decl("loft_sections"), loft_sections, checked());
  tools.define(shapesmith_decl("create_pipe_3d"), create_pipe_3d, checked());
}
