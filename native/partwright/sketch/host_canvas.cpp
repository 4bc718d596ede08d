// SPDX-License-Identifier: MIT
// Drawing into the host's open sketch.
#include "partwright/sketch/host_canvas.h"

#include "tooling/pytool.h"
#include "partwright/host_access.h"
#include "tooling/py_errors.h"

namespace orvela::partwright {

namespace {

// Carries canvas calls to the host as Python calls on the 2D document and on the session's
// objects, with coordinates sent as Python floats and styles as ints. Errors from lines, circles,
// arcs and ellipses pass to the caller, whereas native_bezier turns ordinary ones into false,
// which tells the drawer to use segments.
py::float_ f(double v) { return py::float_(v); }

}  // namespace

HostCanvas::HostCanvas(py::handle doc2d, py::handle session)
    : doc2d_(py::reinterpret_borrow<py::object>(doc2d)), session_(py::reinterpret_borrow<py::object>(session)) {}

// Fills the slot on first use and reuses it afterwards, so each slot must always be paired with
// the same name. A failed lookup throws before the assignment, leaving the slot empty for another
// try.
py::object& HostCanvas::method(py::object& slot, const char* name) {
  if (!slot) slot = doc2d_.attr(name);
  return slot;
}

void HostCanvas::line_seg(double x1, double y1, double x2, double y2, int64_t style) {
  method(line_seg_, "ksLineSeg")(f(x1), f(y1), f(x2), f(y2), py::int_(style));
}

void HostCanvas::circle(double xc, double yc, double radius, int64_t style) {
  method(circle_, "ksCircle")(f(xc), f(yc), f(radius), py::int_(style));
}

void HostCanvas::arc_by_3_points(double x1, double y1, double xm, double ym, double x2, double y2, int64_t style) {
  method(arc_, "ksArcBy3Points")(f(x1), f(y1), f(xm), f(ym), f(x2), f(y2), py::int_(style));
}

bool HostCanvas::has_session() const { return !session_.is_none(); }

void HostCanvas::ellipse(double xc, double yc, double a, double b, double angle_deg, int64_t style) {
  // Needs a real session: on None this lookup raises, so callers ask has_session() first.
  py::object kind = session_.attr("c2d").attr("ko_EllipseParam");
  py::object param = session_.attr("api5").attr("GetParamStruct")(kind);
  param.attr("xc") = f(xc);
  param.attr("yc") = f(yc);
  param.attr("A") = f(a);
  param.attr("B") = f(b);
  param.attr("angle") = f(angle_deg);
  param.attr("style") = py::int_(style);
  doc2d_.attr("ksEllipse")(param);
}

bool HostCanvas::native_bezier(bool closed, int64_t style, size_t count,
                               const std::function<std::pair<double, double>(size_t)>& point) {
  try {
    // A false result means that no composite object was opened, so this path returns without
    // ksEndObj.
    if (!pytool::py_truth(doc2d_.attr("ksBezier")(py::int_(closed ? 1 : 0), py::int_(style)))) return false;
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
    return false;
  }
  // From here on the host holds an open composite object.
  try {
    py::object kind = c2d_or(session_, "ko_BezierPointParam", 32);
    py::object get_param = session_.attr("api5").attr("GetParamStruct");
    py::object add_point = doc2d_.attr("ksBezierPoint");
    for (size_t i = 0; i < count; ++i) {
      py::object bp = get_param(kind);
      const auto [x, y] = point(i);
      bp.attr("x") = f(x);
      bp.attr("y") = f(y);
      // Both further coordinate pairs repeat the point itself: for (3, 4), the host gets 3 and 4
      // three times.
      bp.attr("x1") = f(x);
      bp.attr("y1") = f(y);
      bp.attr("x2") = f(x);
      bp.attr("y2") = f(y);
      add_point(bp);
    }
  } catch (py::error_already_set& e) {
    if (!pytool::ordinary_error(e)) throw;
    // Close the interrupted curve and remove whatever it became.
    try {
      py::object ref = doc2d_.attr("ksEndObj")();
      // Only a true reference is deleted. An ordinary error during this cleanup is dropped, so the
      // caller still gets false and goes on to draw segments.
      if (pytool::py_truth(ref)) doc2d_.attr("ksDeleteObj")(ref);
    } catch (py::error_already_set& cleanup) {
      if (!pytool::ordinary_error(cleanup)) throw;
    }
    return false;
  }
  return pytool::value_or_on_error([&] { return pytool::py_truth(doc2d_.attr("ksEndObj")()); }, false);
}

}  // namespace orvela::partwright
