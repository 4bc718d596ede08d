// SPDX-License-Identifier: MIT
// Points, directions, planes and lines in the model's world, as plain numbers (millimetres): what the
// model's construction features (planes, axes, sketch planes) evaluate to, kept apart from
// OpenCASCADE so the model can reason about them without its headers.
//
// A Frame is a sketch plane: its origin, its two sketch axes u (sketch x) and v (sketch y), and its
// normal n = u x v. Sketch point (x, y) lies at origin + x u + y v.
#pragma once

#include <cmath>
#include <optional>

#include "common/vec3.h"

namespace hostsim::geometry {

// The vector type and its arithmetic are the floor's (common/vec3.h), shared with the modules.
using orvela::Vec3;
using orvela::cross;
using orvela::dot;
using orvela::norm;
// `a` scaled to length 1; nullopt for a vector too short to have a direction.
std::optional<Vec3> unit(Vec3 a);

struct Frame {
  Vec3 origin;
  Vec3 u{1, 0, 0}, v{0, 1, 0}, n{0, 0, 1};
  Vec3 at(double x, double y) const { return origin + x * u + y * v; }
};

// A line with a direction: the host's axes.
struct Axis {
  Vec3 point;
  Vec3 dir{0, 0, 1};
};

enum class BasePlaneKind { XOY, XOZ, YOZ };
enum class BaseAxisKind { OX, OY, OZ };

// The sketch frames of the base planes, as the host lays out their sketch axes:
//   XOY u = +X, v = +Y (n = +Z);  XOZ u = +X, v = -Z (n = +Y);  YOZ u = -Z, v = -Y (n = -X).
Frame base_frame(BasePlaneKind kind);
Axis base_axis(BaseAxisKind kind);

// `f` moved by `distance` along its normal, its sketch axes unchanged.
Frame offset_frame(const Frame& f, double distance);
// `f` turned by `degrees` about `axis` (right-hand rule about the axis direction), so that the new
// plane contains the axis: its origin is the axis point nearest the old origin. nullopt when the axis
// does not lie parallel to the plane.
std::optional<Frame> turned_frame(const Frame& f, const Axis& axis, double degrees);
// The line where two planes meet, nullopt for parallel planes. Its point is the one nearest the world
// origin, its direction n1 x n2 turned so that its first clearly non-zero component is positive (so the
// planes of a base axis give that axis pointing the positive way).
std::optional<Axis> plane_intersection(const Frame& a, const Frame& b);
// `d` turned so that its first clearly non-zero component is positive.
Vec3 positive_direction(Vec3 d);

}  // namespace hostsim::geometry
