// SPDX-License-Identifier: MIT
// Declarations of the cosmetic thread and the hole macro.
#include "partwright/holes/holes_catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

// Holds the declarations of the thread and hole functions in one table and looks them up by name.
// hole_decls builds the table on its first call and hands out the same one afterwards; hole_decl
// searches it and returns a reference into it. define_hole_tools pairs each entry found this way
// with its C++ function.
const std::vector<ToolDecl>& hole_decls() {
  // A static local stays alive until the program ends, so references to its entries remain valid.
  // Each entry lists its parameters in the order of the C++ function's own. The add_thread entry
  // repeats kAddThreadDecl in thread_tool.cpp, so a change to one belongs in both.
  static const std::vector<ToolDecl> decls{
      {"add_thread",
       {{"session", "KompasSession"}, {"pitch", "Optional[float]", nullptr}, {"length", "Optional[float]", nullptr},
        {"all_length", "bool", true}, {"cylinder_face_id", "Optional[int]", nullptr},
        {"cylinder_radius", "Optional[float]", nullptr}, {"selector", "Optional[str]", nullptr},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Добавляет условное обозначение метрической резьбы по ГОСТ на цилиндрическую грань\n"
       "(наружный вал/болт или внутреннее отверстие)."},
      {"create_hole",
       {{"session", "KompasSession"}, {"diameter", "float"}, {"x", "float", 0.0}, {"y", "float", 0.0},
        {"depth", "Optional[float]", nullptr}, {"through_all", "bool", true}, {"plane", "str", "XOY"},
        {"face_id", "Optional[int]", nullptr}, {"face_selector", "Optional[str]", nullptr},
        {"counterbore_diameter", "Optional[float]", nullptr}, {"counterbore_depth", "Optional[float]", nullptr},
        {"threaded", "bool", false}, {"thread_pitch", "Optional[float]", nullptr}, {"name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "\n"
       "    Высокоуровневый макро-инструмент сверления отверстия (гладкого, с цековкой или резьбового)\n"
       "    за один вызов MCP.\n"
       "    Для базовых плоскостей и стандартных граней (`top`, `bottom`, `front`, `back`, `left`, `right`)\n"
       "    выполняет сверление строго в МИРОВЫХ координатах (без искажения локальных осей граней КОМПАС-3D!).\n"
       "    "},
  };
  return decls;
}

const ToolDecl& hole_decl(std::string_view name) {
  for (const auto& d : hole_decls()) {
    // The match is exact, case included: "Add_thread" finds nothing and ends in the throw below.
    if (d.name == name) return d;
  }
  throw std::logic_error("the hole tools declare no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
