// SPDX-License-Identifier: MIT
#include "render/view_basis.h"

#include <cmath>

#include "core/constants.h"

namespace hostsim::render {
namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 unit(Vec3 v) {
  double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}

// An axonometric view seen from `toward`, with the world Z axis up the picture.
ViewBasis z_up(Vec3 toward) {
  Vec3 t = unit(toward);
  Vec3 r = unit(cross({0, 0, 1}, t));
  return {r, cross(t, r), t};
}

ViewBasis axes(Vec3 right, Vec3 up) { return {right, up, cross(right, up)}; }

}  // namespace

std::optional<ViewBasis> view_basis(int code) {
  switch (code) {
    case k3d::ksVPFront: return axes({0, 1, 0}, {0, 0, 1});
    case k3d::ksVPRear: return axes({0, -1, 0}, {0, 0, 1});
    case k3d::ksVPUp: return axes({0, 1, 0}, {-1, 0, 0});
    case k3d::ksVPDown: return axes({0, 1, 0}, {1, 0, 0});
    case k3d::ksVPLeft: return axes({-1, 0, 0}, {0, 0, 1});
    case k3d::ksVPRight: return axes({1, 0, 0}, {0, 0, 1});
    // Seen from the front-right-top octant, so that the isometric shows the front and right faces.
    case k3d::ksVPIsometric: return z_up({1, -1, 1});
    case k3d::ksVPDimetric: return z_up({1, -0.354, 0.354 * 1.0});
    default: return std::nullopt;
  }
}

}  // namespace hostsim::render
