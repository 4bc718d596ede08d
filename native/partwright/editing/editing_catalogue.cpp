// SPDX-License-Identifier: MIT
// Declarations of inspect_sketch, edit_sketch, edit_feature_params and delete_feature. Two of the texts
// are stored as an indented block that begins with a line break, as the tool server has always shown
// them to the language model.
#include "partwright/editing/editing_catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

// Holds the signatures and texts of the four editing functions in one table and finds an entry by
// name. define_editing_tools asks editing_decl for an entry and binds it to the function that
// takes the same arguments, so the parameters here must stay in the order of that function's
// handles after any change. The Decl constants beside the functions hold their own copies of these
// texts, and a change here does not reach them.
const std::vector<ToolDecl>& editing_decls() {
  // Built once, on the first call, and kept until the program ends, so the references handed out
  // by both functions stay valid.
  static const std::vector<ToolDecl> decls{
      {"inspect_sketch",
       {{"session", "KompasSession"}, {"sketch_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Читает геометрические 2D-примитивы внутри существующего эскиза открытой 3D-детали."},
      {"edit_sketch",
       {{"session", "KompasSession"}, {"shapes", "list[dict[str, Any]]"}, {"sketch_name", "Optional[str]", nullptr},
        {"mode", "str", "replace"}},
       "dict[str, Any]",
       "\n"
       "    Редактирует существующий эскиз открытой 3D-детали на месте (mode='replace' очищает старый контур\n"
       "    и рисует новый; mode='append' дорисовывает примитивы в эскиз) и автоматически перестраивает всю "
       "модель!"},
      {"edit_feature_params",
       {{"session", "KompasSession"},
        {"feature_name", "str"},
        {"depth", "Optional[float]", nullptr},
        {"radius", "Optional[float]", nullptr},
        {"distance1", "Optional[float]", nullptr},
        {"distance2", "Optional[float]", nullptr},
        {"angle_deg", "Optional[float]", nullptr},
        {"thickness", "Optional[float]", nullptr},
        {"pitch", "Optional[float]", nullptr},
        {"excluded", "Optional[bool]", nullptr},
        {"new_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "\n"
       "    Редактирует параметры уже существующей 3D-операции в открытом файле без её удаления:\n"
       "    - выдавливание / вырез: `depth`\n"
       "    - скругление (например Fillet_R5): `radius`\n"
       "    - фаска: `distance1`, `distance2`, `angle_deg`\n"
       "    - вращение: `angle_deg`\n"
       "    - оболочка: `thickness`\n"
       "    - резьба: `pitch`\n"
       "    - подавление/включение операции в дереве: `excluded=True/False`, переименование: `new_name`."},
      {"delete_feature",
       {{"session", "KompasSession"}, {"feature_name", "str"}},
       "dict[str, Any]",
       "Удаляет операцию или эскиз из дерева построения по имени и перестраивает модель."},
  };
  return decls;
}

// Walks the table from the front and compares names exactly, case included: "delete_feature" is
// found at the fourth entry, "Delete_Feature" at none.
const ToolDecl& editing_decl(std::string_view name) {
  for (const auto& d : editing_decls()) {
    if (d.name == name) return d;
  }
  // A logic_error because the names asked for are literals in the binding code: a miss means that
  // the code and the table disagree, not that a caller passed bad input.
  throw std::logic_error("the editing tools declare no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
