// SPDX-License-Identifier: MIT
// A fillet of many hole edges of a perforated plate is built in groups, and must answer exactly as the
// kernel's one build of it: every face and edge with the same id, kind, area or length and place, the
// same next ids, the same refusal. Plates of a few dozen holes, the edges given in several orders, fillets
// whose rounds touch, mixed sets of edges (which the groups leave to the one build) and a radius too large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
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

// The outline of a plate `w` x `h` from the origin.
std::vector<Curve2> outline(double w, double h) {
  return {Segment2{{0, 0}, {w, 0}}, Segment2{{w, 0}, {w, h}}, Segment2{{w, h}, {0, h}}, Segment2{{0, h}, {0, 0}}};
}

// `cols` x `rows` holes of radius `r` at `pitch` (square holes of side 2r when `square`).
std::vector<Curve2> holes(int cols, int rows, double pitch, double r, bool square) {
  std::vector<Curve2> c;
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
  return c;
}

// The solid `curves` bound, swept `up` above the sketch plane and `down` below it.
Body swept(const std::vector<Curve2>& curves, double up, std::optional<ExtrudeSide> down = std::nullopt) {
  const Frame f = base_frame(BasePlaneKind::XOY);
  auto region = build_region(f, curves);
  EXPECT_TRUE(region.ok());
  return extrude(region.value(), f, ExtrudeSide{up}, down).value();
}

// A plate 15 mm thick with `cols` x `rows` holes of radius `r` at `pitch` (square holes of side 2r when
// `square`), extruded from one sketch.
Body plate(int cols, int rows, double pitch, double r, bool square = false) {
  std::vector<Curve2> c = outline(cols * pitch, rows * pitch);
  for (const auto& h : holes(cols, rows, pitch, r, square)) c.push_back(h);
  return combine(Body(), swept(c, 15.0), CombineKind::Add).value();
}

// The plate with more holes cut into it afterwards, between the first ones: the cut puts the plate's top
// and bottom first in the body's face order, so the first leg of every hole's edge lies on a crowded face.
Body plate_with_holes_cut(int cols, int rows, double pitch, double r) {
  std::vector<Curve2> between;
  for (int i = 1; i < cols; ++i)
    for (int j = 1; j < rows; ++j) between.push_back(Circle2{{pitch * i, pitch * j}, r / 2});
  return combine(plate(cols, rows, pitch, r), swept(between, 20.0, ExtrudeSide{5.0}), CombineKind::Cut).value();
}

// The same plate made as a user often makes it: a block, then its holes cut through it in one cut. The
// block's faces come first in the body's face order, so the builder starts at a crowded face.
Body block_with_holes_cut(int cols, int rows, double pitch, double r, bool square = false) {
  const Body block = combine(Body(), swept(outline(cols * pitch, rows * pitch), 15.0), CombineKind::Add).value();
  return combine(block, swept(holes(cols, rows, pitch, r, square), 20.0, ExtrudeSide{5.0}), CombineKind::Cut).value();
}

// How a plate of holes is made: extruded from one sketch, its holes cut into a block, or extruded and then
// more holes cut between the first.
enum class Made { Extruded, CutIntoBlock, CutBetween };

Body made(Made how, int cols, int rows, double pitch, double r, bool square) {
  if (how == Made::CutIntoBlock) return block_with_holes_cut(cols, rows, pitch, r, square);
  if (how == Made::CutBetween) return plate_with_holes_cut(cols, rows, pitch, r);
  return plate(cols, rows, pitch, r, square);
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

// The body's edges with these ids.
std::vector<TopoDS_Edge> edges_with(const Body& b, const std::vector<int64_t>& ids) {
  std::vector<TopoDS_Edge> edges;
  for (int64_t id : ids) edges.push_back(TopoDS::Edge(b.shape()->edges(b.shape()->edge_position(id) + 1)));
  return edges;
}

// The feature built in groups (when they can) answers as the one build, or is refused as it is.
void expect_as_one_build(const Outcome<Body>& grouped, const Outcome<Body>& one) {
  ASSERT_EQ(grouped.ok(), one.ok());
  if (!one.ok()) {
    EXPECT_EQ(grouped.error(), one.error());
    return;
  }
  EXPECT_EQ(answers(grouped.value()), answers(one.value()));
}

TEST(FilletGroups, AnswerAsTheOneBuild) {
  install_kernel_guard();
  struct Case {
    const char* name;
    int cols, rows;
    double pitch, hole, radius;
    EdgesKind kind;
    bool grouped;  // whether the groups build it (otherwise, or when they cannot, the one build does)
    Made made = Made::Extruded;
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
      {"holes cut into a block", 6, 4, 10.0, 3.0, 0.5, EdgesKind::All, true, Made::CutIntoBlock},
      {"holes cut into a block, the edges given from the last", 6, 4, 10.0, 3.0, 0.5, EdgesKind::Reversed, true,
       Made::CutIntoBlock},
      {"holes cut into a block, the edges given from the middle", 7, 5, 10.0, 3.0, 0.5, EdgesKind::FromTheMiddle, true,
       Made::CutIntoBlock},
      {"holes cut into a block, every hole but one", 6, 4, 10.0, 3.0, 0.5, EdgesKind::AllButOneHole, false,
       Made::CutIntoBlock},
      {"square holes cut into a block", 6, 4, 10.0, 3.0, 0.5, EdgesKind::SquareRims, true, Made::CutIntoBlock, true},
      {"more holes cut between the first", 6, 4, 10.0, 3.0, 0.5, EdgesKind::All, true, Made::CutBetween},
      {"square holes, rounded at their rims and corners", 6, 4, 10.0, 3.0, 0.5, EdgesKind::SquareRims, true,
       Made::Extruded, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Body b = made(c.made, c.cols, c.rows, c.pitch, c.hole, c.square);
    const std::vector<int64_t> ids = hole_edges(b, c.cols * c.pitch, c.rows * c.pitch, c.kind);
    // A radius the faces cannot take is tried by the groups too, and refused by their build.
    const bool built_in_groups = fillet_in_groups(b.shape()->shape, edges_with(b, ids), c.radius).has_value();
    EXPECT_EQ(built_in_groups, c.grouped && c.radius < 1.0);
    expect_as_one_build(fillet_edges(b, ids, c.radius), fillet_edges_in_one_build(b, ids, c.radius));
  }
}

// Whether the groups bevel the edges: the builder each group gets is the chamfer's, its first leg on
// the face beside the edge that comes first in the body's face order (as chamfer_edges chooses).
bool chamfered_in_groups(const Body& b, const std::vector<TopoDS_Edge>& edges, const ChamferSize& size) {
  const auto& s = *b.shape();
  TopTools_IndexedDataMapOfShapeListOfShape faces_of;
  TopExp::MapShapesAndAncestors(s.shape, TopAbs_EDGE, TopAbs_FACE, faces_of);
  std::vector<TopoDS_Face> legs;
  for (const auto& e : edges) {
    int best = 0;
    for (const auto& f : faces_of.FindFromKey(e))
      if (const int i = s.faces.FindIndex(f); i > 0 && (best == 0 || i < best)) best = i;
    legs.push_back(TopoDS::Face(s.faces(best)));
  }
  return edges_in_groups(s.shape, edges, [&](const TopoDS_Shape& body, const std::vector<size_t>& group,
                                            const std::function<TopoDS_Face(const TopoDS_Face&)>& in_body) {
           auto mc = std::make_unique<BRepFilletAPI_MakeChamfer>(body);
           for (size_t k : group) {
             if (size.two_legs) mc->Add(size.leg1, size.leg2_or_angle, edges[k], in_body(legs[k]));
             else mc->AddDA(size.leg1, size.leg2_or_angle * M_PI / 180.0, edges[k], in_body(legs[k]));
           }
           return std::unique_ptr<BRepFilletAPI_LocalOperation>(std::move(mc));
         }).has_value();
}

TEST(ChamferGroups, AnswerAsTheOneBuild) {
  install_kernel_guard();
  struct Case {
    const char* name;
    int cols, rows;
    double hole;
    ChamferSize size;
    EdgesKind kind;
    bool grouped;
    Made made = Made::Extruded;
    bool square = false;
  };
  const std::vector<Case> cases = {
      {"more holes cut between the first, their first leg on a crowded face", 6, 4, 3.0, {true, 0.5, 0.8},
       EdgesKind::All, true, Made::CutBetween},
      {"holes cut into a block", 6, 4, 3.0, {false, 0.5, 40.0}, EdgesKind::All, true, Made::CutIntoBlock},
      {"24 holes, every hole edge, two legs", 6, 4, 3.0, {true, 0.5, 0.8}, EdgesKind::All, true},
      {"a leg and an angle, the edges given from the last", 6, 4, 3.0, {false, 0.6, 30.0}, EdgesKind::Reversed, true},
      {"the edges given from the middle", 7, 5, 3.0, {true, 0.5, 0.5}, EdgesKind::FromTheMiddle, true},
      {"every hole but one", 6, 4, 3.0, {true, 0.5, 0.5}, EdgesKind::AllButOneHole, false},
      {"legs too long for the holes' spacing", 6, 4, 3.0, {true, 3.0, 3.0}, EdgesKind::All, true},
      {"square holes, bevelled at their rims", 6, 4, 3.0, {true, 0.5, 0.7}, EdgesKind::SquareRims, true, Made::Extruded,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Body b = made(c.made, c.cols, c.rows, 10.0, c.hole, c.square);
    const std::vector<int64_t> ids = hole_edges(b, c.cols * 10.0, c.rows * 10.0, c.kind);
    EXPECT_EQ(chamfered_in_groups(b, edges_with(b, ids), c.size), c.grouped && c.size.leg1 < 1.0);
    expect_as_one_build(chamfer_edges(b, ids, c.size), chamfer_edges_in_one_build(b, ids, c.size));
  }
}

}  // namespace
