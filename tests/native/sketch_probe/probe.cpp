// SPDX-License-Identifier: MIT
// Module _sketch_probe (tests only): the sketch drawer over a canvas that records its calls.
#include <pybind11/pybind11.h>

#include "partwright/sketch/py_shape.h"
#include "partwright/sketch/shape_drawing.h"
#include "tooling/py_errors.h"

namespace py = pybind11;
using namespace orvela::partwright;

namespace {

// Records each call as a tuple (host member, arguments...). With `session` it stands for a drawer
// that has one; its native Bezier curve then succeeds or fails as `native_ok` says, after converting
// every point as the host attempt does.
class RecordingCanvas final : public SketchCanvas {
 public:
  RecordingCanvas(bool session, bool native_ok) : session_(session), native_ok_(native_ok) {}

  void line_seg(double x1, double y1, double x2, double y2, int64_t style) override {
    calls.append(py::make_tuple("ksLineSeg", x1, y1, x2, y2, style));
  }
  void circle(double xc, double yc, double r, int64_t style) override {
    calls.append(py::make_tuple("ksCircle", xc, yc, r, style));
  }
  void arc_by_3_points(double x1, double y1, double xm, double ym, double x2, double y2, int64_t style) override {
    calls.append(py::make_tuple("ksArcBy3Points", x1, y1, xm, ym, x2, y2, style));
  }
  bool has_session() const override { return session_; }
  void ellipse(double xc, double yc, double a, double b, double angle, int64_t style) override {
    calls.append(py::make_tuple("ksEllipse", xc, yc, a, b, angle, style));
  }
  bool native_bezier(bool closed, int64_t style, size_t count,
                     const std::function<std::pair<double, double>(size_t)>& point) override {
    py::list pts;
    try {
      for (size_t i = 0; i < count; ++i) {
        auto p = point(i);
        pts.append(py::make_tuple(p.first, p.second));
      }
    } catch (py::error_already_set&) {
      return false;
    }
    if (!native_ok_) return false;
    calls.append(py::make_tuple("ksBezier", closed ? 1 : 0, style, pts));
    return true;
  }

  py::list calls;

 private:
  bool session_, native_ok_;
};

}  // namespace

PYBIND11_MODULE(_sketch_probe, m) {
  m.def(
      "draw_plan",
      [](py::handle shape, bool session, bool native_ok) {
        RecordingCanvas canvas(session, native_ok);
        py::dict summary = summary_dict(orvela::pytool::with_python_errors([&] { return draw_shape(PyShapeReader(shape), canvas); }));
        return py::make_tuple(canvas.calls, summary);
      },
      py::arg("shape"), py::arg("session") = false, py::arg("native_ok") = false);
  // The calls a primitive made before it failed, with the error: (calls, exception).
  m.def(
      "draw_until_failure",
      [](py::handle shape) -> py::tuple {
        RecordingCanvas canvas(false, false);
        try {
          orvela::pytool::with_python_errors([&] { return draw_shape(PyShapeReader(shape), canvas); });
        } catch (py::error_already_set& e) {
          return py::make_tuple(canvas.calls, e.value());
        }
        return py::make_tuple(canvas.calls, py::none());
      },
      py::arg("shape"));
}
