// SPDX-License-Identifier: MIT
// Type words and line styles of sketch primitive records.
#include "partwright/sketch/shape_record.h"

#include <cstdint>
#include <string>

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
  const int64_t style = shape.integer_or("style", dflt);
  // The drawing knows three line styles; any other number would reach the host's sketch as a style it
  // has not (a huge one clamped or cut to 32 bits on the way), so it is refused before the host is touched.
  if (style < 1 || style > 3) {
    const bool clamped = style == INT64_MAX || style == INT64_MIN;
    throw UnsafeShapeValue("Стиль линии 'style' должен быть 1, 2 или 3 (получено " +
                           (clamped ? std::string(style > 0 ? "слишком большое" : "слишком малое") + " число"
                                    : std::to_string(style)) +
                           ").");
  }
  return style;
}

std::optional<std::string_view> centre_x_key(const ShapeReader& shape) {
  if (shape.has("xc")) return "xc";
  if (shape.has("x")) return "x";
  return std::nullopt;
}

std::optional<std::string_view> centre_y_key(const ShapeReader& shape) {
  if (shape.has("yc")) return "yc";
  if (shape.has("y")) return "y";
  return std::nullopt;
}

std::pair<double, double> shape_centre(const ShapeReader& shape) {
  const auto xk = centre_x_key(shape);
  const double x = xk ? shape.number(*xk) : 0.0;
  const auto yk = centre_y_key(shape);
  const double y = yk ? shape.number(*yk) : 0.0;
  return {x, y};
}

bool rectangle_is_centred(const ShapeReader& shape) {
  return shape.has("xc") || shape.has("yc") || shape.flag_or("centered", false);
}

std::string unknown_type_message(std::string_view word) {
  return "Неподдерживаемый тип 2D-примитива '" + shorten_for_message(word) +
         "'. Поддерживаются: rectangle, circle, line, centerline, polygon, slot, arc_center, arc_3points, polyline.";
}

}  // namespace orvela::partwright
