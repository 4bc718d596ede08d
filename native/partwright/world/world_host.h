// SPDX-License-Identifier: MIT
// The world-space builders of the part-modelling module over Python objects: each takes its arguments
// exactly as the caller passed them and answers with the Python value the function returns.
// Each function's declaration stands beside it; the module's binding defines the functions from them.
// They run on the COM worker's thread with the GIL held.
//
// Failures: ValueError for bad arguments, RuntimeError for refusals of the host with its error text;
// errors of the session and of the sketch and feature tools pass through unchanged.
#pragma once

#include <pybind11/pybind11.h>

#include "tooling/pytool.h"

namespace orvela::partwright {

namespace py = pybind11;

// `v <= 0` with Python's own comparison (what raises there raises here).
inline bool not_positive(py::handle v) { return pytool::py_compare(v, py::int_(0), Py_LE); }

// _transform_shape_world_to_kompas_plane: a new shape dictionary in the sketch axes of the base plane.
py::dict transform_shape_world_to_kompas_plane(py::handle plane_axis, py::handle shape);
extern const ToolDecl kTransformShapeWorldToKompasPlaneDecl;

// _estimate_shapes_world_bbox: the world box (x0, x1, y0, y1, z0, z1) of shapes drawn on the plane
// `plane_axis` = `plane_coord` and extruded by `extent`, estimated from the shapes (shape_bbox.h).
py::tuple estimate_shapes_world_bbox(py::handle plane_axis, py::handle plane_coord, py::handle shapes,
                                     py::handle extent, py::handle symmetric);
extern const ToolDecl kEstimateShapesWorldBboxDecl;

// extrude_world_profile.
py::object extrude_world_profile(py::handle session, py::handle plane_axis, py::handle plane_coord, py::handle shapes,
                                 py::handle extent, py::handle cut, py::handle through_all, py::handle symmetric,
                                 py::handle operation_name);
extern const ToolDecl kExtrudeWorldProfileDecl;

// add_box_3d, cut_box_3d, add_cylinder_3d, cut_cylinder_3d.
py::object add_box_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle dx, py::handle dy,
                      py::handle dz, py::handle corner_radius_xy, py::handle operation_name);
extern const ToolDecl kAddBox3dDecl;
py::object cut_box_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle dx, py::handle dy,
                      py::handle dz, py::handle corner_radius_xy, py::handle operation_name);
extern const ToolDecl kCutBox3dDecl;
py::object add_cylinder_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle diameter,
                           py::handle length, py::handle axis, py::handle operation_name);
extern const ToolDecl kAddCylinder3dDecl;
py::object cut_cylinder_3d(py::handle session, py::handle x, py::handle y, py::handle z, py::handle diameter,
                           py::handle length, py::handle axis, py::handle through_all, py::handle operation_name);
extern const ToolDecl kCutCylinder3dDecl;

// place_box_relative.
py::object place_box_relative(py::handle session, py::handle dx, py::handle dy, py::handle dz, py::handle ref,
                              py::handle align_x, py::handle offset_x, py::handle align_y, py::handle offset_y,
                              py::handle align_z, py::handle offset_z, py::handle cut, py::handle corner_radius_xy,
                              py::handle operation_name);
extern const ToolDecl kPlaceBoxRelativeDecl;

// place_cylinder_relative.
py::object place_cylinder_relative(py::handle session, py::handle diameter, py::handle axis, py::handle length,
                                   py::handle through_all, py::handle ref, py::handle align_x, py::handle offset_x,
                                   py::handle align_y, py::handle offset_y, py::handle align_z, py::handle offset_z,
                                   py::handle cut, py::handle operation_name);
extern const ToolDecl kPlaceCylinderRelativeDecl;

// cut_arch_3d.
py::object cut_arch_3d(py::handle session, py::handle radius, py::handle leg_height, py::handle axis, py::handle length,
                       py::handle through_all, py::handle ref, py::handle align_pos, py::handle offset_pos,
                       py::handle z_bottom, py::handle operation_name);
extern const ToolDecl kCutArch3dDecl;

// add_rib_3d.
py::object add_rib_3d(py::handle session, py::handle thickness, py::handle run, py::handle rise, py::handle side,
                      py::handle ref, py::handle z_base, py::handle align_perp, py::handle offset_perp,
                      py::handle operation_name);
extern const ToolDecl kAddRib3dDecl;

}  // namespace orvela::partwright
