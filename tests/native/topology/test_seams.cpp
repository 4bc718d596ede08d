// SPDX-License-Identifier: MIT
// Seams told among many faces: a line is the seam of a whole cylinder it runs along, halfway up it, and
// of no other face, whatever the sizes of the other cylinders of the body and wherever they lie.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "outside/topology/selection.h"

namespace orvela::topology {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A cylinder of radius r about the Z axis through (x, y), from z0 to z0 + h, `turn` of a whole turn.
FaceInfo cylinder(double x, double y, double z0, double r, double h, double turn = 1.0) {
  FaceInfo f;
  f.kind = SurfaceKind::Cylindrical;
  f.radius = r;
  f.area_mm2 = 2 * kPi * r * h * turn;
  // The centre of area of a part turn lies off the axis, towards the middle of the turn.
  const double half = kPi * turn;
  const double off = turn >= 1.0 ? 0.0 : r * std::sin(half) / half;
  f.center = {x + off, y, z0 + h / 2};
  return f;
}

// A vertical line from (x, y, z0) of length h.
EdgeInfo line(double x, double y, double z0, double h) {
  EdgeInfo e;
  e.kind = CurveKind::Line;
  e.length_mm = h;
  e.center = {x, y, z0 + h / 2};
  e.direction = Vec3{0, 0, 1};
  return e;
}

std::vector<bool> seams(std::vector<EdgeInfo> edges, const std::vector<FaceInfo>& faces) {
  mark_seams(edges, faces);
  std::vector<bool> out;
  for (const auto& e : edges) out.push_back(e.seam);
  return out;
}

TEST(Seams, EachLineIsTriedAgainstTheCylindersOfEverySize) {
  // Cylinders of very different sizes side by side and far apart: a hole of 0.01 mm, holes of 3 mm on a
  // 10 mm pitch, a boss of 5 m, and one a long way off.
  std::vector<FaceInfo> faces{cylinder(0, 0, 0, 0.01, 1), cylinder(10, 0, 0, 3, 15), cylinder(20, 0, 0, 3, 15),
                              cylinder(0, 0, -100, 5000, 50), cylinder(1e7, -1e7, 0, 2, 4),
                              cylinder(40, 0, 0, 3, 15, 0.25)};
  FaceInfo plane;
  plane.kind = SurfaceKind::Planar;
  plane.area_mm2 = 2 * kPi * 3 * 15;  // a plane of a cylinder's measures is no cylinder
  plane.center = {30, 0, 7.5};
  faces.push_back(plane);
  struct Case {
    EdgeInfo e;
    bool seam;
  };
  const Case cases[] = {
      {line(0.01, 0, 0, 1), true},          // the tiny hole's seam
      {line(13, 0, 0, 15), true},           // the first hole's
      {line(20, -3, 0, 15), true},          // the second hole's, at another angle
      {line(5000, 0, -100, 50), true},      // the boss's, far from its centre
      {line(0, 5000, -100, 50), true},
      {line(1e7 - 2, -1e7, 0, 4), true},    // the far one's
      {line(13, 0, 0, 14), false},          // too short for a whole turn
      {line(13.1, 0, 0, 15), false},        // off the surface
      {line(13, 0, 1, 15), false},          // not halfway up it
      {line(43, 0, 0, 15), false},          // on a quarter cylinder: an edge it shares
      {line(33, 0, 0, 15), false},          // where the plane would have its seam
  };
  std::vector<EdgeInfo> edges;
  std::vector<bool> expected;
  for (const auto& c : cases) {
    edges.push_back(c.e);
    expected.push_back(c.seam);
  }
  EXPECT_EQ(seams(edges, faces), expected);
}

TEST(Seams, ManyHolesAndTheirSeamsOnAPlate) {
  // 40 x 40 holes on a 10 mm pitch, each with its seam turned to a different side, and the plate's own
  // vertical edges: every seam found, no other line.
  std::vector<FaceInfo> faces;
  std::vector<EdgeInfo> edges;
  std::vector<bool> expected;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) {
      const double x = 10 * i + 5, y = 10 * j + 5, a = 0.37 * (i * 40 + j);
      faces.push_back(cylinder(x, y, 0, 3, 15));
      edges.push_back(line(x + 3 * std::cos(a), y + 3 * std::sin(a), 0, 15));
      expected.push_back(true);
    }
  for (double x : {0.0, 400.0})
    for (double y : {0.0, 400.0}) {
      edges.push_back(line(x, y, 0, 15));
      expected.push_back(false);
    }
  EXPECT_EQ(seams(edges, faces), expected);
}

}  // namespace
}  // namespace orvela::topology
