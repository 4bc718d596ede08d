// SPDX-License-Identifier: MIT
// Type words and line styles of sketch primitive records.
#include "partwright/sketch/shape_record.h"

#include "common/pycompat.h"

namespace orvela::partwright {

std::string normalized_type_word(const ShapeReader& shape) { return py_lower(py_strip(shape.type_text())); }

std::optional<ShapeKind> shape_kind(std::string_view w) {
  if (w == "line" || w == "centerline" || w == "axis") return ShapeKind::Line;
  if (w == "circle") return ShapeKind::Circle;
  if (w == "rect" || w == "rectangle") return ShapeKind::Rectangle;
  if (w == "polygon") return ShapeKind::Polygon;
  if (w == "slot") return ShapeKind::Slot;
  if (w == "arc_3points") return ShapeKind::Arc3Points;
  if (w == "arc" || w == "arc_center") return ShapeKind::ArcCenter;
  if (w == "ellipse") return ShapeKind::Ellipse;
  if (w == "spline" || w == "bezier") return ShapeKind::Spline;
  if (w == "polyline" || w == "contour") return ShapeKind::Polyline;
  return std::nullopt;
}

int64_t shape_style(const ShapeReader& shape, std::string_view word) {
  // Centre lines default to the axial style, which is what makes a revolution find its axis.
  const int64_t dflt = (word == "centerline" || word == "axis") ? 3 : 1;
  return shape.integer_or("style", dflt);
}

std::string unknown_type_message(std::string_view word) {
  return "Неподдерживаемый тип 2D-примитива '" + std::string(word) +
         "'. Поддерживаются: rectangle, circle, line, centerline, polygon, slot, arc_center, arc_3points, polyline.";
}

}  // namespace orvela::partwright
