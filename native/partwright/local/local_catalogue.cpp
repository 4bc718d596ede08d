// SPDX-License-Identifier: MIT
// Declarations of the fillet, chamfer and shell functions.
#include "partwright/local/local_catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

// Keeps the declarations of the fillet, chamfer and shell tools in one list and finds them by
// name. The list is a function-local static, built at the first call and kept until the program
// ends, so references handed out by either function stay valid. local_decl searches this same
// list, so a tool added here can be looked up without further change.
const std::vector<ToolDecl>& local_decls() {
  // With no edge argument, fillet and chamfer take all edges; for the shell, non-empty
  // open_face_ids replace the "top" selector.
  static const std::vector<ToolDecl> decls{
      {"apply_fillet",
       {{"session", "KompasSession"}, {"radius", "float"}, {"edge_ids", "Optional[list[int]]", nullptr},
        {"selector", "Optional[str]", nullptr}, {"nearest_to", "Optional[list[float]]", nullptr},
        {"edge_radius", "Optional[float]", nullptr}, {"tangent_chain", "bool", true},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]", "Скругляет выбранные рёбра детали заданным радиусом."},
      {"apply_chamfer",
       {{"session", "KompasSession"}, {"distance1", "float"}, {"distance2", "Optional[float]", nullptr},
        {"angle_deg", "Optional[float]", nullptr}, {"edge_ids", "Optional[list[int]]", nullptr},
        {"selector", "Optional[str]", nullptr}, {"nearest_to", "Optional[list[float]]", nullptr},
        {"edge_radius", "Optional[float]", nullptr}, {"tangent_chain", "bool", true},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Строит фаску на выбранных рёбрах (по двум катетам d1 x d2 или по катету d1 и углу angle_deg)."},
      {"apply_shell",
       {{"session", "KompasSession"}, {"thickness", "float"}, {"open_face_ids", "Optional[list[int]]", nullptr},
        {"open_face_selector", "Optional[str]", "top"}, {"outward", "bool", false},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]", "Преобразует твёрдое тело в тонкостенную оболочку с удалением указанных граней."},
  };
  return decls;
}

const ToolDecl& local_decl(std::string_view name) {
  for (const auto& d : local_decls()) {
    // The match is exact: "apply_shell" is found, "shell" ends in the throw.
    if (d.name == name) return d;
  }
  throw std::logic_error("the local-feature tools declare no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
