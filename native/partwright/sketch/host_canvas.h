// SPDX-License-Identifier: MIT
// The host's open sketch as a drawing canvas: the API5 2D document that BeginEdit() returned, and the
// session for the native curves. Every call is one late-bound host call on the COM thread; the methods
// are looked up once per canvas, since a lookup costs the host a round trip of its own.
#pragma once

#include <pybind11/pybind11.h>

#include "partwright/sketch/shape_drawing.h"

namespace orvela::partwright {

namespace py = pybind11;

class HostCanvas final : public SketchCanvas {
 public:
  // `session` may be None: the curves are then drawn as segments.
  HostCanvas(py::handle doc2d, py::handle session);

  void line_seg(double x1, double y1, double x2, double y2, int64_t style) override;
  void circle(double xc, double yc, double radius, int64_t style) override;
  void arc_by_3_points(double x1, double y1, double xm, double ym, double x2, double y2, int64_t style) override;
  bool has_session() const override;
  // Reads ko_EllipseParam from the session's 2D constants without a default: a constant set without
  // it fails the lookup.
  void ellipse(double xc, double yc, double a, double b, double angle_deg, int64_t style) override;
  // ksBezier opens a composite object on the host; once it has, ksEndObj closes it on every path, and
  // a curve the attempt left half-built is deleted again, so the segments drawn instead are the only
  // trace of the curve. Ordinary errors end the attempt quietly.
  bool native_bezier(bool closed, int64_t style, size_t count,
                     const std::function<std::pair<double, double>(size_t)>& point) override;

 private:
  py::object& method(py::object& slot, const char* name);

  py::object doc2d_, session_;
  py::object line_seg_, circle_, arc_;
};

// A canvas that draws nothing and has no session: running the drawer over it checks a record
// completely without the host.
class NullCanvas final : public SketchCanvas {
 public:
  void line_seg(double, double, double, double, int64_t) override {}
  void circle(double, double, double, int64_t) override {}
  void arc_by_3_points(double, double, double, double, double, double, int64_t) override {}
  bool has_session() const override { return false; }
  void ellipse(double, double, double, double, double, int64_t) override {}
  bool native_bezier(bool, int64_t, size_t, const std::function<std::pair<double, double>(size_t)>&) override {
    return false;
  }
};

}  // namespace orvela::partwright
