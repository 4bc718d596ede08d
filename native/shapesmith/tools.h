// SPDX-License-Identifier: MIT
// The advanced geometry functions over Python and host objects: each takes its arguments exactly as the
// caller passed them and answers with the Python value the function returns. Each function's declaration
// stands beside it; bind.cpp defines the module's functions from them. They run on the COM worker's
// thread with the GIL held.
//
// Failures: ValueError for bad arguments (before any host call), RuntimeError for a refusal of the host
// with its error text; errors of the session and of the called tools pass through unchanged, and nothing
// built before a failing step is removed.
#pragma once

#include <pybind11/pybind11.h>

#include "tooling/tool_decl.h"

namespace orvela::shapesmith {

namespace py = pybind11;

// GOST_23360_KEYWAYS: the table as a list of 6-tuples.
py::list keyway_table();

// Keyways and gears (profiles.cpp).
py::tuple lookup_gost_keyway(py::handle diameter);
extern const ToolDecl kLookupGostKeywayDecl;
py::tuple generate_involute_gear_points(py::handle module, py::handle teeth, py::handle pressure_angle_deg,
                                        py::handle shift_x, py::handle rotation_rad, py::handle cx, py::handle cy,
                                        py::handle pts_per_flank);
extern const ToolDecl kGenerateInvoluteGearPointsDecl;
py::object create_keyway_3d(py::handle session, py::handle shaft_diameter, py::handle length, py::handle kind,
                            py::handle width, py::handle depth, py::handle center_x, py::handle center_y,
                            py::handle z_start, py::handle angle_deg, py::handle operation_name);
extern const ToolDecl kCreateKeyway3dDecl;
py::object create_gear_3d(py::handle session, py::handle module, py::handle teeth, py::handle width,
                          py::handle pressure_angle_deg, py::handle shift_x, py::handle helix_angle_deg,
                          py::handle bore_diameter, py::handle add_keyway, py::handle keyway_width,
                          py::handle keyway_depth, py::handle hub_diameter, py::handle hub_length, py::handle center_x,
                          py::handle center_y, py::handle z_base, py::handle operation_name);
extern const ToolDecl kCreateGear3dDecl;

// Host curves (curves.cpp).
py::object create_spiral_3d(py::handle session, py::handle diameter, py::handle turns, py::handle pitch,
                            py::handle height, py::handle top_diameter, py::handle plane, py::handle center_x,
                            py::handle center_y, py::handle right_hand, py::handle direction_up,
                            py::handle start_angle_deg, py::handle name);
extern const ToolDecl kCreateSpiral3dDecl;
py::object find_path_entity(py::handle session, py::handle part5, py::handle path_name);
extern const ToolDecl kFindPathEntityDecl;
py::object create_curve_3d(py::handle session, py::handle points, py::handle curve_type, py::handle closed,
                           py::handle bend_radius, py::handle name);
extern const ToolDecl kCreateCurve3dDecl;

// Host solids (solids.cpp).
py::object apply_draft(py::handle session, py::handle angle_deg, py::handle base_plane, py::handle face_ids,
                       py::handle face_selector, py::handle direction, py::handle operation_name);
extern const ToolDecl kApplyDraftDecl;
py::object sweep_along_path(py::handle session, py::handle sketch_name, py::handle path_name, py::handle cut,
                            py::handle thin_wall_thickness, py::handle operation_name);
extern const ToolDecl kSweepAlongPathDecl;
py::object loft_sections(py::handle session, py::handle sketch_names, py::handle sections, py::handle cut,
                         py::handle thin_wall_thickness, py::handle closed_loft, py::handle operation_name);
extern const ToolDecl kLoftSectionsDecl;

// Generators over the spiral and the sweep (generators.cpp).
py::object create_spring_3d(py::handle session, py::handle diameter, py::handle wire_diameter, py::handle turns,
                            py::handle pitch, py::handle height, py::handle top_diameter, py::handle right_hand,
                            py::handle center_x, py::handle center_y, py::handle z_base, py::handle operation_name);
extern const ToolDecl kCreateSpring3dDecl;
py::object create_physical_thread_3d(py::handle session, py::handle diameter, py::handle pitch, py::handle length,
                                     py::handle internal, py::handle profile, py::handle right_hand,
                                     py::handle center_x, py::handle center_y, py::handle z_start,
                                     py::handle operation_name);
extern const ToolDecl kCreatePhysicalThread3dDecl;
py::object create_pipe_3d(py::handle session, py::handle points, py::handle outer_diameter,
                          py::handle wall_thickness, py::handle bend_radius, py::handle smooth_spline,
                          py::handle operation_name);
extern const ToolDecl kCreatePipe3dDecl;

}  // namespace orvela::shapesmith
