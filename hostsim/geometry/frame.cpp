// SPDX-License-Identifier: MIT
#include "geometry/frame.h"

namespace hostsim::geometry {

namespace {
constexpr double kParallel = 1e-9;
}

std::optional<Vec3> unit(Vec3 a) {
  double l = norm(a);
  if (!(l > 1e-12) || !std::isfinite(l)) return std::nullopt;
  return (1.0 / l) * a;
}

Frame base_frame(BasePlaneKind kind) {
  switch (kind) {
    case BasePlaneKind::XOY: return Frame{{}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case BasePlaneKind::XOZ: return Frame{{}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    case BasePlaneKind::YOZ: return Frame{{}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}};
  }
  return {};
}

Axis base_axis(BaseAxisKind kind) {
  switch (kind) {
    case BaseAxisKind::OX: return Axis{{}, {1, 0, 0}};
    case BaseAxisKind::OY: return Axis{{}, {0, 1, 0}};
    case BaseAxisKind::OZ: return Axis{{}, {0, 0, 1}};
  }
  return {};
}

Frame offset_frame(const Frame& f, double distance) {
  Frame out = f;
  out.origin = f.origin + distance * f.n;
  return out;
}

// Rodrigues' rotation of `p` about the unit direction `k` by `a` radians.
static Vec3 rotate(Vec3 p, Vec3 k, double a) {
  double c = std::cos(a), s = std::sin(a);
  return c * p + s * cross(k, p) + ((1 - c) * dot(k, p)) * k;
}

std::optional<Frame> turned_frame(const Frame& f, const Axis& axis, double degrees) {
  auto k = unit(axis.dir);
  if (!k || std::fabs(dot(*k, f.n)) > kParallel) return std::nullopt;
  double a = degrees * M_PI / 180.0;
  Frame out;
  out.origin = axis.point + dot(f.origin - axis.point, *k) * *k;
  out.u = rotate(f.u, *k, a);
  out.v = rotate(f.v, *k, a);
  out.n = rotate(f.n, *k, a);
  return out;
}

Vec3 positive_direction(Vec3 d) {
  for (double c : {d.x, d.y, d.z}) {
    if (c > kParallel) return d;
    if (c < -kParallel) return -d;
  }
  return d;
}

std::optional<Axis> plane_intersection(const Frame& a, const Frame& b) {
  auto dir = unit(cross(a.n, b.n));
  if (!dir) return std::nullopt;
  // The point on both planes nearest the origin: with d = n1 x n2 and planes n1.x = h1, n2.x = h2,
  // x = (h1 (n2 x d) + h2 (d x n1)) / |d|^2, which lies across d.
  Vec3 d = cross(a.n, b.n);
  double dd = dot(d, d);
  double h1 = dot(a.n, a.origin), h2 = dot(b.n, b.origin);
  Vec3 p = (1.0 / dd) * (h1 * cross(b.n, d) + h2 * cross(d, a.n));
  return Axis{p, positive_direction(*dir)};
}

}  // namespace hostsim::geometry
