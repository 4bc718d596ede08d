// SPDX-License-Identifier: MIT
// The sketch and solid-feature functions of the part-modelling module over Python objects: each takes
// its arguments exactly as the caller passed them and answers with the Python value the function
// returns. Each function's declaration stands beside it; the module's binding defines the functions from
// them. They run on the COM worker's thread with the GIL held; host calls release it.
//
// Failures: ValueError for bad arguments and refused primitives, RuntimeError for refusals of the host
// with its error text; errors of the session, of the core's lookups and of host calls pass through.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include "tooling/tool_decl.h"

namespace orvela::partwright {

namespace py = pybind11;

// _draw_shape_in_sketch: draws one primitive record into the open sketch `doc2d`; its summary.
py::dict draw_shape_in_sketch(py::handle doc2d, py::handle shape, py::handle session);
extern const ToolDecl kDrawShapeInSketchDecl;

// _arc_center_to_3pts: ((x1, y1), (xm, ym), (x2, y2), sweep_deg).
py::tuple arc_center_to_3pts_py(py::handle xc, py::handle yc, py::handle r, py::handle a1_deg, py::handle a2_deg,
                                py::handle ccw);
extern const ToolDecl kArcCenterTo3ptsDecl;

// The primitive list prepared for drawing: a copy with micro-gaps welded, the number of welds and the
// contour warning (none when there is nothing to say).
struct PreparedShapes {
  py::list shapes;
  int welded = 0;
  std::optional<std::string> warning;
};

// Prepares `shapes` (the caller's list and dictionaries stay unchanged). A missing field of a primitive
// is raised as KeyError naming the primitive's index and the field (see primitive_failure); every other
// error of reading a primitive passes unchanged.
//
PreparedShapes prepare_sketch_shapes(py::handle shapes, double snap_tol);

// The error to raise for the failure in flight while primitive `idx` was read or drawn (call only in a
// catch block), the original error as its cause: with `name_every_error` (drawing) every ordinary error,
// a missing field's key error included, becomes a ValueError "Ошибка в примитиве #i (...): " + its
// text; without it (reading before the host is touched) a missing field becomes a KeyError
// "Ошибка в примитиве #i (...): нет обязательного поля 'x1'." and other errors come back unchanged, as
// does anything that is not an ordinary error (KeyboardInterrupt).
py::error_already_set primitive_failure(size_t idx, py::handle primitive, bool name_every_error);

// Refuses (ValueError), before any host call, an empty list (create_sketch's text), a list of more
// than kMaxSketchPrimitives primitives and a
// primitive holding a value that is not finite, beyond the model space or a figure beyond the bounds,
// the message naming the primitive: the drawer runs over every primitive without drawing. Other faults
// are left for the drawing itself, which reports them where they occur.
void refuse_unsafe_primitives(const py::list& shapes);

// _snap_and_validate_sketch_shapes: (prepared copy, welds, warning or None).
py::tuple snap_and_validate_sketch_shapes(py::handle shapes, py::handle snap_tol);
extern const ToolDecl kSnapAndValidateSketchShapesDecl;

// create_sketch.
py::object create_sketch(py::handle session, py::handle shapes, py::handle plane, py::handle name,
                         py::handle face_id, py::handle face_selector);
extern const ToolDecl kCreateSketchDecl;

// _parse_direction: the host direction type a direction word stands for, read from `c3d`.
py::object parse_direction(py::handle c3d, py::handle direction);
extern const ToolDecl kParseDirectionDecl;

// extrude_sketch, cut_extrude_sketch, revolve_sketch.
py::object extrude_sketch(py::handle session, py::handle depth, py::handle sketch_name, py::handle direction,
                          py::handle depth2, py::handle draft_angle_deg, py::handle draft_outward,
                          py::handle thin_wall_thickness, py::handle operation_name);
extern const ToolDecl kExtrudeSketchDecl;
py::object cut_extrude_sketch(py::handle session, py::handle depth, py::handle through_all, py::handle sketch_name,
                              py::handle direction, py::handle draft_angle_deg, py::handle draft_outward,
                              py::handle operation_name, py::handle allow_auto_flip);
extern const ToolDecl kCutExtrudeSketchDecl;
py::object revolve_sketch(py::handle session, py::handle angle_deg, py::handle cut, py::handle sketch_name,
                          py::handle direction, py::handle toroid_shape, py::handle operation_name);
extern const ToolDecl kRevolveSketchDecl;

}  // namespace orvela::partwright
