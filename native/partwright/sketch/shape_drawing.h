// SPDX-License-Identifier: MIT
// Drawing one sketch primitive record into an open sketch. The host draws three things natively
// (segments, circles, arcs through three points); rectangles, polygons, slots and point chains are
// assembled from them edge by edge, so a figure is closed only by the coincidence of its edges' ends.
// With a session an ellipse is one host ellipse and a spline is first tried as one host Bezier curve;
// without one, or when the host does not complete the curve, both become straight segments.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "partwright/sketch/shape_record.h"

namespace orvela::partwright {

// Where a primitive is drawn: the host's open sketch (host_canvas.h), or a recorder. Coordinates are in
// the sketch's own axes, millimetres; `style` is the host line style, passed unchanged.
class SketchCanvas {
 public:
  virtual ~SketchCanvas() = default;
  virtual void line_seg(double x1, double y1, double x2, double y2, int64_t style) = 0;
  virtual void circle(double xc, double yc, double radius, int64_t style) = 0;
  virtual void arc_by_3_points(double x1, double y1, double xm, double ym, double x2, double y2, int64_t style) = 0;
  // Whether the host's native curves may be used (the drawer was given a session).
  virtual bool has_session() const = 0;
  // One native ellipse; the angle of its first axis in degrees. Only called with a session.
  virtual void ellipse(double xc, double yc, double a, double b, double angle_deg, int64_t style) = 0;
  // One native Bezier curve through the `count` points that `point(i)` converts (it may throw). True when
  // the host completed the curve; false when it did not, in which case nothing of the attempt is left
  // in the sketch. Only called with a session.
  virtual bool native_bezier(bool closed, int64_t style, size_t count,
                             const std::function<std::pair<double, double>(size_t)>& point) = 0;
};

// Draws `shape` and returns its summary (`type` first, then the values used). Throws
// std::invalid_argument with the Russian message of a refused record (UnsafeShapeValue for a value that is
// not finite or beyond the model space, or a figure beyond the bounds, always before the primitive's first host call), and lets every error of the reader and
// the canvas pass unchanged; edges drawn before a failure stay drawn.
ShapeSummary draw_shape(const ShapeReader& shape, SketchCanvas& canvas);

// Segments that stand for curves when the host's native ones are not used.
inline constexpr int kEllipseSegments = 64;
inline constexpr int kSplineSamplesPerSpan = 8;

}  // namespace orvela::partwright
