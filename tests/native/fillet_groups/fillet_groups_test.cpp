// SPDX-License-Identifier: MIT
// A fillet of many hole edges of a perforated plate is built in groups, and must answer exactly as the
// kernel's one build of it: every face and edge with the same id, kind, area or length and place, the
// same next ids, the same refusal. Plates of a few dozen holes, the edges given in several orders, fillets
// whose rounds touch, mixed sets of edges (which the groups leave to the one build) and a radius too large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <TopoDS.hxx>

#include "geometry/boolean.h"
#include "geometry/extrude.h"
#include "geometry/fillet.h"
#include "geometry/fillet_groups.h"
#include "geometry/kernel_guard.h"
#include "geometry/measure.h"
#include "geometry/profile.h"
#include "geometry/shape.h"

namespace {

using namespace hostsim::geometry;

// A plate 15 mm thick with `cols` x `rows` holes of radius `r` at `pitch` (square holes of side 2r when
// `square`), extruded from one sketch.
Body plate(int cols, int rows, double pitch, double r, bool square = false) {
  std::vector<Curve2> c;
  const double w = cols * pitch, h = rows * pitch;
  c.push_back(Segment2{{0, 0}, {w, 0}});
  c.push_back(Segment2{{w, 0}, {w, h}});
  c.push_back(Segment2{{w, h}, {0, h}});
  c.push_back(Segment2{{0, h}, {0, 0}});
  for (int i = 0; i < cols; ++i)
    for (int j = 0; j < rows; ++j) {
      const double x = pitch * (i + 0.5), y = pitch * (j + 0.5);
      if (!square) {
        c.push_back(Circle2{{x, y}, r});
        continue;
      }
      const Point2 p[4] = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}};
      for (int k = 0; k < 4; ++k) c.push_back(Segment2{p[k], p[(k + 1) % 4]});
    }
  const Frame f = base_frame(BasePlaneKind::XOY);
  auto region = build_region(f, c);
  EXPECT_TRUE(region.ok());
  auto tool = extrude(region.value(), f, ExtrudeSide{15.0}, std::nullopt);
  return combine(Body(), tool.value(), CombineKind::Add).value();
}

enum class EdgesKind { All, Reversed, FromTheMiddle, TopOnly, AllButOneHole, SquareRims, OutlineAndAllButOneHole };

// The ids of the hole edges of a plate `w` x `h`, chosen and ordered as `kind` says.
std::vector<int64_t> hole_edges(const Body& b, double w, double h, EdgesKind kind) {
  std::vector<int64_t> ids;
  const auto& s = *b.shape();
  for (int i = 1; i <= s.edges.Extent(); ++i) {
    BRepAdaptor_Curve c(TopoDS::Edge(s.edges(i)));
    const gp_Pnt a = c.Value(c.FirstParameter()), z = c.Value(c.LastParameter());
    // A square hole's rim: a line on the top or bottom face, away from the plate's outline.
    const bool rim = std::abs(a.Z() - z.Z()) < 1e-9 && std::min(a.X(), z.X()) > 1.0 && std::min(a.Y(), z.Y()) > 1.0 &&
                     std::max(a.X(), z.X()) < w - 1.0 && std::max(a.Y(), z.Y()) < h - 1.0;
    // The plate's outline on the top face.
    const bool outline = c.GetType() == GeomAbs_Line && a.Z() > 14.0 && z.Z() > 14.0 && !rim;
    if (kind == EdgesKind::OutlineAndAllButOneHole && outline) {
      ids.push_back(s.edge_ids[static_cast<size_t>(i - 1)]);
      continue;
    }
    if (kind == EdgesKind::SquareRims ? !rim || c.GetType() != GeomAbs_Line : c.GetType() != GeomAbs_Circle) continue;
    if (kind == EdgesKind::TopOnly && c.Value(c.FirstParameter()).Z() < 1.0) continue;
    ids.push_back(s.edge_ids[static_cast<size_t>(i - 1)]);
  }
  if (kind == EdgesKind::Reversed) std::reverse(ids.begin(), ids.end());
  if (kind == EdgesKind::FromTheMiddle) std::rotate(ids.begin(), ids.begin() + 7, ids.end());
  if (kind == EdgesKind::AllButOneHole) ids.erase(ids.begin() + 4, ids.begin() + 6);
  if (kind == EdgesKind::OutlineAndAllButOneHole) ids.erase(ids.end() - 2, ids.end());
  return ids;
}

// Everything a client reads of a body: each face and edge by id with its kind, size and place.
std::string answers(const Body& b) {
  std::string out;
  char line[200];
  for (const auto& f : faces(b)) {
    std::snprintf(line, sizeof line, "face %lld %d %.9g (%.9g %.9g %.9g)\n", static_cast<long long>(f.id),
                  static_cast<int>(f.kind), f.area, f.centre.x, f.centre.y, f.centre.z);
    out += line;
  }
  for (const auto& e : edges(b)) {
    std::snprintf(line, sizeof line, "edge %lld %d %.9g (%.9g %.9g %.9g)\n", static_cast<long long>(e.id),
                  static_cast<int>(e.kind), e.length, e.centre.x, e.centre.y, e.centre.z);
    out += line;
  }
  std::snprintf(line, sizeof line, "next %lld %lld\n", static_cast<long long>(b.next_face_id()),
                static_cast<long long>(b.next_edge_id()));
  return out + line;
}

TEST(FilletGroups, AnswerAsTheOneBuild) {
  install_kernel_guard();
  struct Case {
    const char* name;
    int cols, rows;
    double pitch, hole, radius;
    EdgesKind kind;
    bool grouped;  // whether the groups build it (otherwise, or when they cannot, the one build does)
    bool square = false;
  };
  const std::vector<Case> cases = {
      {"24 holes, every hole edge", 6, 4, 10.0, 3.0, 0.5, EdgesKind::All, true},
      {"the edges given from the last", 6, 4, 10.0, 3.0, 0.5, EdgesKind::Reversed, true},
      {"the edges given from the middle", 7, 5, 10.0, 3.0, 0.5, EdgesKind::FromTheMiddle, true},
      {"rounds that touch their neighbours", 6, 4, 10.0, 4.5, 0.5, EdgesKind::All, false},
      {"the top edges only", 6, 4, 10.0, 3.0, 0.5, EdgesKind::TopOnly, false},
      {"every hole but one", 6, 4, 10.0, 3.0, 0.5, EdgesKind::AllButOneHole, false},
      {"a radius too large for the holes' spacing", 6, 4, 10.0, 3.0, 3.0, EdgesKind::All, true},
      {"the outline and every hole but one", 6, 4, 10.0, 3.0, 0.5, EdgesKind::OutlineAndAllButOneHole, false},
      {"square holes, rounded at their rims and corners", 6, 4, 10.0, 3.0, 0.5, EdgesKind::SquareRims, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Body b = plate(c.cols, c.rows, c.pitch, c.hole, c.square);
    const std::vector<int64_t> ids = hole_edges(b, c.cols * c.pitch, c.rows * c.pitch, c.kind);
    std::vector<TopoDS_Edge> edges;
    for (int64_t id : ids) edges.push_back(TopoDS::Edge(b.shape()->edges(b.shape()->edge_position(id) + 1)));
    // A radius the faces cannot take is tried by the groups too, and refused by their build.
    const bool built_in_groups = fillet_in_groups(b.shape()->shape, edges, c.radius).has_value();
    EXPECT_EQ(built_in_groups, c.grouped && c.radius < 1.0);
    const auto grouped = fillet_edges(b, ids, c.radius);
    const auto one = fillet_edges_in_one_build(b, ids, c.radius);
    ASSERT_EQ(grouped.ok(), one.ok());
    if (!one.ok()) {
      EXPECT_EQ(grouped.error(), one.error());
      continue;
    }
    EXPECT_EQ(answers(grouped.value()), answers(one.value()));
  }
}

}  // namespace
