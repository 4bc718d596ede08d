// SPDX-License-Identifier: MIT
// The sketch and solid-feature functions of orvela.partwright.
#include "partwright/sketch/sketch_tools.h"

#include "partwright/argument_checks.h"
#include "partwright/sketch/sketch_catalogue.h"
#include "partwright/sketch/sketch_host.h"

namespace orvela::partwright {

// Binds the Python-visible names to their C++ functions, taking each declaration by name through
// sketch_decl. The tools that build sketches or features also get a tool_numbers_check;
// extrude_sketch and revolve_sketch name depth and angle_deg there because their own bodies check
// those values and word the error themselves.
void define_sketch_tools(orvela::pytool::ToolModule& tools) {
  tools.define(sketch_decl("_draw_shape_in_sketch"), draw_shape_in_sketch);
  tools.define(sketch_decl("_arc_center_to_3pts"), arc_center_to_3pts_py);
  tools.define(sketch_decl("_snap_and_validate_sketch_shapes"), snap_and_validate_sketch_shapes);
  tools.define(sketch_decl("create_sketch"), create_sketch, tool_numbers_check());
  tools.define(sketch_decl("_parse_direction"), parse_direction);
  tools.define(sketch_decl("extrude_sketch"), extrude_sketch, tool_numbers_check({"depth"}));
  tools.define(sketch_decl("cut_extrude_sketch"), cut_extrude_sketch, tool_numbers_check());
  tools.define(sketch_decl("revolve_sketch"), revolve_sketch, tool_numbers_check({"angle_deg"}));
}

}  // namespace orvela::partwright
