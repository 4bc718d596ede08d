// SPDX-License-Identifier: MIT
// The sketch primitive record (ShapeSpec) as the drawer and the contour check read it. The record comes
// from the language model or from other tools as a JSON-like object; its keys are read through
// ShapeReader, whose implementation over the caller's object (py_shape.h) converts values exactly as
// float(), int() and bool() do and fails as they fail. Everything that decides what a record means
// (type words, aliases, defaults, validity rules and their messages) lives in plain C++ here.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvela::partwright {

// One primitive record. Every read may throw the conversion's own error (a missing required key the
// key error, an integer too large for a float an UnsafeShapeValue naming the key); nothing is cached, so the order of reads decides which error a faulty record gets.
class ShapeReader {
 public:
  virtual ~ShapeReader() = default;
  // str(record.get("type", "")).
  virtual std::string type_text() const = 0;
  // key in record.
  virtual bool has(std::string_view key) const = 0;
  // key in record and record[key] is not None.
  virtual bool is_set(std::string_view key) const = 0;
  // float(record[key]); a missing key raises the key error naming it.
  virtual double number(std::string_view key) const = 0;
  // float(record.get(key, dflt)).
  virtual double number_or(std::string_view key, double dflt) const = 0;
  // float(record.get(key, dflt) or dflt): a value false as a truth value gives dflt.
  virtual double number_or_if_false(std::string_view key, double dflt) const = 0;
  // int(record.get(key, dflt)); an integer beyond int64 is clamped to its end of the range.
  virtual int64_t integer_or(std::string_view key, int64_t dflt) const = 0;
  // bool(record.get(key, dflt)).
  virtual bool flag_or(std::string_view key, bool dflt) const = 0;
  // len(record.get(key) or []).
  virtual size_t point_count(std::string_view key) const = 0;
  // (float(p[0]), float(p[1])) of point i of record[key].
  virtual std::pair<double, double> point_xy(std::string_view key, size_t i) const = 0;
  // The same, or nullopt when a conversion fails (the failure is dropped, not raised).
  virtual std::optional<std::pair<double, double>> try_point_xy(std::string_view key, size_t i) const = 0;
  // [float(c) for c in p] of point i of record[key].
  virtual std::vector<double> point_coords(std::string_view key, size_t i) const = 0;
};

// The primitive kinds, by the type words that name them.
enum class ShapeKind { Line, Circle, Rectangle, Polygon, Slot, Arc3Points, ArcCenter, Ellipse, Spline, Polyline };

// The type word of a record: str() of `type`, trimmed and lower-cased.
std::string normalized_type_word(const ShapeReader& shape);

// The kind a normalised type word names, or nullopt for a word the drawer refuses.
std::optional<ShapeKind> shape_kind(std::string_view word);

// The line style of a record: int(style), default 3 for the axis words, 1 for every other.
int64_t shape_style(const ShapeReader& shape, std::string_view word);

// The key a record keeps one coordinate of its centre under (circles, polygons, ellipses, centred
// rectangles): `xc` (`yc`) when present, else `x` (`y`) when present, else none, and that coordinate
// is 0.0. The first key present supplies the value, even a null one.
std::optional<std::string_view> centre_x_key(const ShapeReader& shape);
std::optional<std::string_view> centre_y_key(const ShapeReader& shape);

// The centre as centre_x_key and centre_y_key pick its keys, each read with number().
std::pair<double, double> shape_centre(const ShapeReader& shape);

// Whether a rectangle is placed by its centre rather than by its corner (x, y): `xc` or `yc` present,
// or `centered` true.
bool rectangle_is_centred(const ShapeReader& shape);

// Bounds that keep one primitive from queueing an unbounded number of host calls on the one COM thread.
inline constexpr int64_t kMaxPolygonSides = 1000;
inline constexpr size_t kMaxShapePoints = 10000;
// The primitives of one sketch, for the same reason: drawing and extruding 5,000 circles holds the host
// thread for minutes.
inline constexpr size_t kMaxSketchPrimitives = 2000;

// The messages of refused records; numbers are written as Python's repr() writes floats.
std::string unknown_type_message(std::string_view word);

// A value that must never reach the host: a number that is not finite or beyond the model space
// (model_space.h; it would become a coordinate of
// the host's geometry), or a figure beyond the bounds above. It is a value error like the others, but
// one the sketch tool looks for in every record before it touches the host (see create_sketch).
class UnsafeShapeValue : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One entry of a drawn primitive's summary: a number, an integer, a flag, a word or a point.
using SummaryValue = std::variant<double, int64_t, bool, std::string, std::vector<double>>;
using ShapeSummary = std::vector<std::pair<std::string, SummaryValue>>;

}  // namespace orvela::partwright
