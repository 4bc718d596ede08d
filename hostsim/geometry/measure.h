// SPDX-License-Identifier: MIT
// What the host measures on a body: its exact box, its mass properties, and its faces and edges with
// their ids and shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/body.h"
#include "geometry/frame.h"

namespace hostsim::geometry {

struct Box {
  Vec3 min, max;
};
// The tight axis-aligned box of the body (not the kernel's enlarged one); nullopt for an empty body.
std::optional<Box> bounding_box(const Body& body);

struct MassProperties {
  double volume = 0.0;  // mm³
  double area = 0.0;    // mm², all faces
  Vec3 centre;          // centre of the volume, mm
  // The volume's moments and products of inertia about the world axes, mm^5 (the products as the
  // inertia tensor's off-diagonal entries with their sign changed back: ∫xy dV, ...).
  double jx = 0.0, jy = 0.0, jz = 0.0, jxy = 0.0, jyz = 0.0, jxz = 0.0;
};
// The body's volume, area, centre and inertia: one integration of the volume serves all but the area,
// which is integrated beside it. All finite, the volume never negative (a body turned inside out is
// measured as the material it bounds); throws Standard_Failure when the kernel's integrals are not finite.
MassProperties mass_properties(const Body& body);

enum class SurfaceKind { Planar, Cylindrical, Conical, Spherical, Toroidal, Other };

struct FaceInfo {
  int64_t id = 0;
  SurfaceKind kind = SurfaceKind::Other;
  double area = 0.0;            // mm²
  Vec3 centre;                  // centre of the face's area
  std::optional<Vec3> normal;   // planar faces: the unit normal pointing out of the material
  std::optional<Frame> frame;   // planar faces: the sketch frame of the face (see face_frame)
  std::optional<Axis> axis;     // cylinders, cones, spheres, tori: the surface's axis
  double radius = 0.0;          // cylinders: the radius; cones: the radius where the face is widest
  double height = 0.0;          // cylinders and cones: the face's extent along the axis
  bool inner = false;           // cylinders: the material lies outside it (a bore), not inside (a shaft)
};

// The ids of the body's faces (edges), in order.
std::vector<int64_t> face_ids(const Body& body);
std::vector<int64_t> edge_ids(const Body& body);

// The faces of the body in id order.
std::vector<FaceInfo> faces(const Body& body);
// The face with `id`, or nullopt when the body has none.
std::optional<FaceInfo> face(const Body& body, int64_t id);

// The sketch frame of a planar face with outward normal `n`: the normal is the frame's n; its origin is
// the point of the face's plane nearest the world origin; u is the sketch x axis of the base plane
// whose normal lies nearest n (either way), laid into the face's plane; v = n x u. So a face parallel
// to a base plane and facing the same way sketches in that base plane's axes.
Frame face_frame(Vec3 n, Vec3 point_on_plane);

enum class CurveKind { Line, Circle, Arc, Other };

struct EdgeInfo {
  int64_t id = 0;
  CurveKind kind = CurveKind::Other;
  double length = 0.0;             // mm
  Vec3 centre;                     // lines: the midpoint; circles and arcs: the centre
  std::optional<Vec3> direction;   // lines: the unit direction from start to end
  double radius = 0.0;             // circles and arcs
};

// The edges of the body in id order.
std::vector<EdgeInfo> edges(const Body& body);
// The edge with `id`, or nullopt when the body has none.
std::optional<EdgeInfo> edge(const Body& body, int64_t id);

}  // namespace hostsim::geometry
