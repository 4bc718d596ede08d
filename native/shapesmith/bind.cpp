// SPDX-License-Identifier: MIT
// Module orvela.shapesmith: advanced geometry. Loading it binds `select_faces` from topology (the draft
// reads it from this module at call time), shows the keyway table and defines the functions, in module
// order, each from the declaration beside its implementation (tools.h). The building tools refuse a
// number that is not finite or lies beyond the model space before any host call; the two pure functions
// keep their own rules.
#include <pybind11/pybind11.h>

#include "tooling/py_errors.h"
#include "tooling/pytool.h"
#include "partwright/argument_checks.h"
#include "shapesmith/tools.h"

namespace py = pybind11;
using namespace orvela;
using namespace orvela::shapesmith;

namespace {

const char* const kModuleDoc =
    "Продвинутая геометрия: эвольвентные шестерни, шпоночные пазы по ГОСТ 23360-78, спирали, пружины, "
    "физическая резьба, 3D-кривые, операции по траектории и по сечениям, уклоны граней.";

}  // namespace

PYBIND11_MODULE(shapesmith, m) {
  orvela::pytool::register_error_map();
  m.doc() = kModuleDoc;
  m.attr("select_faces") = py::module_::import("orvela.topology").attr("select_faces");
  m.attr("GOST_23360_KEYWAYS") = keyway_table();

  pytool::ToolModule tools(m);
  tools.annotation_name("KompasSession", py::module_::import("orvela.hostlink").attr("KompasSession"));
  const auto checked = [] { return partwright::tool_numbers_check(); };

  tools.define(kLookupGostKeywayDecl, lookup_gost_keyway);
  tools.define(kCreateKeyway3dDecl, create_keyway_3d, checked());
  tools.define(kApplyDraftDecl, apply_draft, checked());
  tools.define(kGenerateInvoluteGearPointsDecl, generate_involute_gear_points);
  tools.define(kCreateGear3dDecl, create_gear_3d, checked());
  tools.define(kCreateSpiral3dDecl, create_spiral_3d, checked());
  tools.define(kCreateSpring3dDecl, create_spring_3d, checked());
  tools.define(kCreatePhysicalThread3dDecl, create_physical_thread_3d, checked());
  tools.define(kFindPathEntityDecl, find_path_entity);
  tools.define(kCreateCurve3dDecl, create_curve_3d, checked());
  tools.define(kSweepAlongPathDecl, sweep_along_path, checked());
  tools.define(kLoftSectionsDecl, loft_sections, checked());
  tools.define(kCreatePipe3dDecl, create_pipe_3d, checked());
}
