// SPDX-License-Identifier: MIT
// Declarations of the world-plane mapping, the world-space profile extrusion and the box and cylinder
// builders.
#include "partwright/world/world_catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

const std::vector<ToolDecl>& world_decls() {
  static const std::vector<ToolDecl> decls{
      {"_transform_shape_world_to_kompas_plane", {{"plane_axis", "str"}, {"shape", "dict[str, Any]"}},
       "dict[str, Any]", std::nullopt},
  };
  return decls;
}

const ToolDecl& world_decl(std::string_view name) {
  for (const auto& d : world_decls()) {
    if (d.name == name) return d;
  }
  throw std::logic_error("the world-space builders declare no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
