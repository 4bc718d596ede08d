// SPDX-License-Identifier: MIT
// Declarations of the sketch drawing, sketch creation, extrusion, cut and revolution functions.
#include "partwright/sketch/sketch_catalogue.h"

#include <stdexcept>
#include <string>

namespace orvela::partwright {

// Holds the sketch and solid-feature tool declarations in one table and finds them by name. Each
// entry gives a function's name, its parameters with type texts and any defaults, its result type
// and its documentation, with std::nullopt in the last place for _parse_direction, which has no
// text. The lookup scans that same table, so an entry added here can be found at once. Four
// entries, from _draw_shape_in_sketch to create_sketch except _parse_direction, are written out
// again as constants in sketch_creation.cpp; an edit here does not reach those.
const std::vector<ToolDecl>& sketch_decls() {
  // Built once, on the first call, and kept until the program ends; the language makes that first
  // initialisation thread-safe. Being const, the vector never reallocates, so references to its
  // entries stay valid. Defaults differ between similar tools: `direction` is "normal" for
  // extrude_sketch and revolve_sketch but "reverse" for cut_extrude_sketch.
  static const std::vector<ToolDecl> decls{
      {"_draw_shape_in_sketch",
       {{"doc2d", "Any"}, {"shape", "dict[str, Any]"}, {"session", "Optional[KompasSession]", nullptr}},
       "dict[str, Any]",
       "Отрисовывает один 2D-примитив внутри открытого эскиза ksDocument2D.\n"
       "Стили линий КОМПАС-3D:\n"
       "- style = 1: Основная линия контура (для выдавливания/вращения)\n"
       "- style = 2: Тонкая/вспомогательная линия\n"
       "- style = 3: Осевая линия (ОБЯЗАТЕЛЬНА для оси операции вращения revolve!)"},
      {"_arc_center_to_3pts",
       {{"xc", "float"}, {"yc", "float"}, {"r", "float"}, {"a1_deg", "float"}, {"a2_deg", "float"},
        {"ccw", "bool", true}},
       "tuple[tuple[float, float], tuple[float, float], tuple[float, float], float]",
       "Преобразует дугу (центр, радиус, углы, направление) в 3 точные точки `(p1, pm, p2)` и угол охвата "
       "`sweep_deg`."},
      {"_snap_and_validate_sketch_shapes",
       {{"shapes", "list[dict[str, Any]]"}, {"snap_tol", "float", 0.25}},
       "tuple[list[dict[str, Any]], int, Optional[str]]",
       "1) Автоматически сшивает микрозазоры (<= 0.25 мм) между концами `line` и `arc_center`/`arc_3points`,\n"
       "   возникающие при округлении `sqrt/cos/sin` (убирает классическую ошибку 19 КОМПАС-3D!).\n"
       "2) Проверяет замкнутость составного контура и при крупном разрыве (> 0.25 мм) возвращает\n"
       "   точную диагностику с координатами разомкнутых вершин и величиной зазора!"},
      {"create_sketch",
       {{"session", "KompasSession"}, {"shapes", "list[dict[str, Any]]"}, {"plane", "str", "XOY"},
        {"name", "Optional[str]", nullptr}, {"face_id", "Optional[int]", nullptr},
        {"face_selector", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Создаёт 2D-эскиз на выбранной плоскости или плоской грани и отрисовывает в нём список примитивов.\n"
       "Автоматически сшивает микрозазоры (<= 0.25 мм) на стыках дуг и отрезков и предупреждает о крупных "
       "разрывах контура."},
      {"_parse_direction", {{"c3d", "Any"}, {"direction", "str"}}, "int", std::nullopt},
      {"extrude_sketch",
       {{"session", "KompasSession"}, {"depth", "float"}, {"sketch_name", "Optional[str]", nullptr},
        {"direction", "str", "normal"}, {"depth2", "float", 0.0}, {"draft_angle_deg", "float", 0.0},
        {"draft_outward", "bool", false}, {"thin_wall_thickness", "Optional[float]", nullptr},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Выдавливает эскиз с добавлением материала (автоматически выбирает baseExtrusion для первого тела\n"
       "или bossExtrusion для приклеивания к существующему телу)."},
      {"cut_extrude_sketch",
       {{"session", "KompasSession"}, {"depth", "Optional[float]", nullptr}, {"through_all", "bool", false},
        {"sketch_name", "Optional[str]", nullptr}, {"direction", "str", "reverse"},
        {"draft_angle_deg", "float", 0.0}, {"draft_outward", "bool", false},
        {"operation_name", "Optional[str]", nullptr}, {"allow_auto_flip", "bool", true}},
       "dict[str, Any]", "Вырезает материал выдавливанием эскиза (на глубину depth или насквозь through_all=True)."},
      {"revolve_sketch",
       {{"session", "KompasSession"}, {"angle_deg", "float", 360.0}, {"cut", "bool", false},
        {"sketch_name", "Optional[str]", nullptr}, {"direction", "str", "normal"}, {"toroid_shape", "bool", false},
        {"operation_name", "Optional[str]", nullptr}},
       "dict[str, Any]",
       "Строит тело вращения (или вырез вращением при cut=True) вокруг осевой линии (style=3) в эскизе."},
  };
  return decls;
}

// The match is exact, including case and the leading underscore: "_parse_direction" is found,
// "parse_direction" throws. The result refers into the static table, so callers may keep it
// without copying.
const ToolDecl& sketch_decl(std::string_view name) {
  // Iterating by reference matters: with a copy, the returned reference would dangle. The first
  // match wins, so a second entry of the same name would never be returned.
  for (const auto& d : sketch_decls()) {
    if (d.name == name) return d;
  }
  // A reference cannot stand for "not found", so an unknown name has to throw; the message quotes
  // it.
  throw std::logic_error("the sketch tools declare no function '" + std::string(name) + "'");
}

}  // namespace orvela::partwright
