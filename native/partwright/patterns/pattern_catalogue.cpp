// SPDX-License-Identifier: MIT
// Declarations of the circular pattern, the linear pattern and the mirror.
#include "partwright/patterns/pattern_catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

// Builds the declarations of the three copy tools once, on the first call, and hands out
// references into that one constant table; pattern_decl searches the same table by name.
// pattern_features.cpp spells out the same signatures in constants of its own, so a default
// changed here does not change there.
const std::vector<ToolDecl>& pattern_decls() {
  // A function-local static is initialised on first use, so a caller running during another file's
  // static initialisation still gets a filled table.
  static const std::vector<ToolDecl> decls{
      {"circular_pattern",
       {{"session", "KompasSession"}, {"count", "int"}, {"axis", "str", "OZ"}, {"total_angle_deg", "float", 360.0},
        {"operation_names", "Optional[list[str]]", nullptr}, {"cylinder_face_id", "Optional[int]", nullptr},
        {"pattern_name", "Optional[str]", nullptr}},
       "dict[str, Any]", "Создаёт круговой массив операций вокруг выбранной оси (OX, OY, OZ или оси цилиндра)."},
      {"linear_pattern",
       {{"session", "KompasSession"}, {"count1", "int"}, {"step1", "float"}, {"axis1", "str", "OX"},
        {"count2", "int", 1}, {"step2", "float", 10.0}, {"axis2", "str", "OY"},
        {"operation_names", "Optional[list[str]]", nullptr}, {"pattern_name", "Optional[str]", nullptr}},
       "dict[str, Any]", "Создаёт линейный (по сетке вдоль 1 или 2 осей) массив операций."},
      {"mirror_operations",
       {{"session", "KompasSession"}, {"plane", "str", "YOZ"}, {"mirror_all", "bool", true},
        {"operation_names", "Optional[list[str]]", nullptr}, {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Зеркально отражает всё тело (mirror_all=True) или выбранные операции относительно плоскости."},
  };
  return decls;
}

const ToolDecl& pattern_decl(std::string_view name) {
  // The loop must bind by reference: a copy would leave the returned reference dangling.
  for (const auto& d : pattern_decls()) {
    if (d.name == name) return d;
  }
  // Only the full name matches: "mirror" ends here, "mirror_operations" does not.
  throw std::logic_error("the pattern tools declare no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
