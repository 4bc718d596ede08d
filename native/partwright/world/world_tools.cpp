// SPDX-License-Identifier: MIT
// The world-space builder functions of orvela.partwright.
#include "partwright/world/world_tools.h"

#include "partwright/argument_checks.h"
#include "partwright/world/world_catalogue.h"
#include "partwright/world/world_host.h"

namespace orvela::partwright {

// Registers the ten world-space builders, joining each declaration, looked up by name, to its C++
// function. The order of the calls is the module order, so a new builder goes where it should
// appear.
void define_world_tools(orvela::pytool::ToolModule& tools) {
  tools.define(world_decl("_transform_shape_world_to_kompas_plane"), transform_shape_world_to_kompas_plane);
  // This and the later builders each get their own number check at the Python boundary. The
  // mapping function above has none, and extrude_world_profile calls it directly in C++, past any
  // registration.
  tools.define(world_decl("extrude_world_profile"), extrude_world_profile, tool_numbers_check());
  tools.define(world_decl("add_box_3d"), add_box_3d, tool_numbers_check());
  tools.define(world_decl("cut_box_3d"), cut_box_3d, tool_numbers_check());
  tools.define(world_decl("add_cylinder_3d"), add_cylinder_3d, tool_numbers_check());
  tools.define(world_decl("cut_cylinder_3d"), cut_cylinder_3d, tool_numbers_check());
  tools.define(world_decl("place_box_relative"), place_box_relative, tool_numbers_check());
  tools.define(world_decl("place_cylinder_relative"), place_cylinder_relative, tool_numbers_check());
  tools.define(world_decl("cut_arch_3d"), cut_arch_3d, tool_numbers_check());
  tools.define(world_decl("add_rib_3d"), add_rib_3d, tool_numbers_check());
}

}  // namespace orvela::partwright
