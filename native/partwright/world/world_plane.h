// SPDX-License-Identifier: MIT
// The world-plane convention of the world-space builders in plain numbers: a profile lies on the plane
// X, Y or Z = const and is written in that plane's two world coordinates (a, b); the host sketches on its
// base planes in axes (u, v) of its own. On "XOZ" the host's v runs along -Z and on "YOZ" its axes are
// (-Z, -Y), so the profile is mapped point by point; on "XOY" nothing changes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace orvela::partwright {

// (u, v) of the world point (a, b): (a, -b) for "Y", (-b, -a) for any other letter but "Z". Callers
// never map on "Z".
std::pair<double, double> world_to_sketch_point(std::string_view axis, double a, double b);

// The start, middle and end points of a centre arc (angles in degrees), the sweep completed to a full
// turn in the arc's sense when the end does not lie beyond the start.
std::array<std::pair<double, double>, 3> centre_arc_points(double xc, double yc, double r, double start_deg,
                                                           double end_deg, bool ccw);

// The host base plane of a world axis letter: "XOY" for "Z", "XOZ" for "Y", "YOZ" for "X".
std::string base_plane_of(std::string_view axis);

// The side flag of the offset plane at a non-zero coordinate p: the host's normal of "YOZ" points
// towards -X, so its side is the opposite of the other two planes'.
bool offset_side_flag(std::string_view axis, double p);

// The direction word of an extrusion along the world axis: "symmetric", "both" for a through-all cut of
// zero length, else by the sign of the extent and the plane's normal, exchanged once more for a cut.
std::string world_direction_word(std::string_view axis, double extent, bool cut, bool through_all, bool symmetric);

}  // namespace orvela::partwright
