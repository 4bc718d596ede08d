// SPDX-License-Identifier: MIT
// The host's descriptions of a body's faces are the same to the bit whichever way they are made: each
// face asked for alone on a body of its own, the whole body described at once on threads, or faces asked
// for one by one until the rest follow at once. Bodies of holes, fillets, cones, spheres and tori and a
// face the kernel cannot describe; and the kernel's budget stops describing a body at once when it is spent.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "core/kernel_budget.h"
#include "geometry/kernel_guard.h"
#include "geometry/measure.h"
#include "geometry/shape.h"
#include "support/turned.h"

namespace {

using hostsim::geometry::Body;
using hostsim::geometry::FaceInfo;
using hostsim::geometry::SurfaceKind;

// A plate of columns x rows holes, extruded from its profile as the host extrudes a sketch.
TopoDS_Shape perforated_plate(int columns, int rows) {
  BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(10.0 * columns, 0, 0), gp_Pnt(10.0 * columns, 10.0 * rows, 0),
                                     gp_Pnt(0, 10.0 * rows, 0), true);
  BRepBuilderAPI_MakeFace face(gp_Pln(gp::XOY()), outline.Wire());
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      gp_Circ c(gp_Ax2(gp_Pnt(10 * (i + 0.5), 10 * (j + 0.5), 0), gp_Dir(0, 0, -1)), 3.0);
      face.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(c)).Wire());
    }
  return BRepPrimAPI_MakePrism(face.Face(), gp_Vec(0, 0, 15)).Shape();
}

// Bored, filleted, coned, rounded and ringed solids side by side, and a face the kernel cannot integrate:
// it lies on the offset of a surface drawn together into a line, which has no normal to offset along.
TopoDS_Shape mixed_solids() {
  TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 30, 15).Shape();
  for (double x : {7.0, 15.0, 23.0, 31.0})
    for (double y : {10.0, 20.0})
      plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -1), gp_Dir(0, 0, 1)), 3, 17).Shape()).Shape();
  BRepFilletAPI_MakeFillet fillet(plate);
  for (TopExp_Explorer e(plate, TopAbs_EDGE); e.More(); e.Next())
    if (BRepAdaptor_Curve(TopoDS::Edge(e.Current())).GetType() == GeomAbs_Circle) fillet.Add(0.5, TopoDS::Edge(e.Current()));
  BRep_Builder b;
  TopoDS_Compound all;
  b.MakeCompound(all);
  b.Add(all, fillet.Shape());
  b.Add(all, turned(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(60, 0, 0), gp_Dir(0, 0, 1)), 4, 10).Shape()));
  b.Add(all, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(80, 0, 0), gp_Dir(0, 0, 1)), 6, 2, 9).Shape());
  b.Add(all, turned(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 80, 0), gp_Dir(1, 0, 0)), 5, 0, 7).Shape()));
  b.Add(all, BRepPrimAPI_MakeSphere(gp_Pnt(100, 0, 0), 5).Shape());
  b.Add(all, BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(120, 0, 0), gp_Dir(0, 1, 0)), 8, 2).Shape());
  TColgp_Array2OfPnt poles(1, 2, 1, 2);
  poles(1, 1) = poles(1, 2) = gp_Pnt(0, -20, 0);
  poles(2, 1) = poles(2, 2) = gp_Pnt(10, -20, 0);
  TopoDS_Face odd;
  b.MakeFace(odd, new Geom_OffsetSurface(new Geom_BezierSurface(poles), 1.0), 1e-7);
  b.Add(all, odd);
  return all;
}

// A body of `shape` whose faces are numbered 101, 102, ... in their order.
Body numbered(const TopoDS_Shape& shape) {
  auto s = std::make_shared<Body::Shape>();
  s->shape = shape;
  TopExp::MapShapes(shape, TopAbs_FACE, s->faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, s->edges);
  for (int i = 0; i < s->faces.Extent(); ++i) s->face_ids.push_back(101 + i);
  s->edge_ids.assign(static_cast<size_t>(s->edges.Extent()), 0);
  return Body(std::move(s), 101 + static_cast<int64_t>(s->face_ids.size()), 1);
}

// Every number of a description as its bits, so that equal means the same double.
std::vector<uint64_t> bits(const FaceInfo& f) {
  std::vector<double> v{f.area, f.centre.x, f.centre.y, f.centre.z, f.radius, f.height};
  if (f.normal) v.insert(v.end(), {f.normal->x, f.normal->y, f.normal->z});
  if (f.frame)
    for (auto p : {f.frame->origin, f.frame->u, f.frame->v, f.frame->n}) v.insert(v.end(), {p.x, p.y, p.z});
  if (f.axis)
    for (auto p : {f.axis->point, f.axis->dir}) v.insert(v.end(), {p.x, p.y, p.z});
  std::vector<uint64_t> out{static_cast<uint64_t>(f.id), static_cast<uint64_t>(f.kind), f.inner, f.normal.has_value(),
                            f.frame.has_value(), f.axis.has_value()};
  for (double d : v) out.push_back(std::bit_cast<uint64_t>(d));
  return out;
}

// Each face described alone, on a body of the same shape that has described nothing else.
std::vector<std::vector<uint64_t>> alone(const TopoDS_Shape& shape, size_t count) {
  std::vector<std::vector<uint64_t>> out;
  for (size_t i = 0; i < count; ++i) out.push_back(bits(numbered(shape).shape()->described_face(static_cast<int>(i))));
  return out;
}

std::vector<std::vector<uint64_t>> as_kept(const Body& body) {
  std::vector<std::vector<uint64_t>> out;
  for (size_t i = 0; i < body.shape()->face_ids.size(); ++i) out.push_back(bits(body.shape()->described_face(static_cast<int>(i))));
  return out;
}

class Descriptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { hostsim::geometry::install_kernel_guard(); }
  void TearDown() override { hostsim::set_kernel_budget(hostsim::kDefaultKernelBudget); }
};

TEST_F(Descriptions, AreTheSameAloneAtOnceOnThreadsAndAskedOneByOne) {
  struct Case {
    std::string what;
    TopoDS_Shape shape;
  } cases[] = {{"perforated plate", perforated_plate(8, 6)}, {"mixed solids", mixed_solids()}};
  for (const auto& c : cases) {
    const Body whole = numbered(c.shape);
    const size_t count = whole.shape()->face_ids.size();
    ASSERT_GT(count, 40u) << c.what;  // enough for the rest to go to several threads
    const auto expected = alone(c.shape, count);

    EXPECT_EQ(whole.shape()->describe_all_faces(), count) << c.what;
    EXPECT_EQ(as_kept(whole), expected) << c.what;
    EXPECT_EQ(as_kept(numbered(c.shape)), expected) << c.what << ": asked one by one";
    // The listing in id order and a face by its id answer from the same descriptions.
    const Body listed = numbered(c.shape);
    std::vector<std::vector<uint64_t>> listing;
    for (const auto& f : hostsim::geometry::faces(listed)) listing.push_back(bits(f));
    EXPECT_EQ(listing, expected) << c.what << ": faces()";
    EXPECT_EQ(bits(*hostsim::geometry::face(listed, 101 + static_cast<int64_t>(count) - 1)), expected.back()) << c.what;
  }
}

TEST_F(Descriptions, AFaceTheKernelCannotDescribeIsKeptBareEveryWay) {
  const TopoDS_Shape shape = mixed_solids();
  const Body body = numbered(shape);
  const size_t count = body.shape()->face_ids.size();
  body.shape()->describe_all_faces();
  const FaceInfo last = body.shape()->described_face(static_cast<int>(count) - 1);  // the offset face
  EXPECT_EQ(last.id, 101 + static_cast<int64_t>(count) - 1);
  EXPECT_EQ(last.kind, SurfaceKind::Other);
  EXPECT_EQ(last.area, 0.0);
  EXPECT_TRUE(last.centre.x == 0.0 && last.centre.y == 0.0 && last.centre.z == 0.0);
  EXPECT_EQ(bits(last), alone(shape, count).back());
  // The kinds the mixed solids hold are all there.
  std::vector<int> kinds(6, 0);
  for (size_t i = 0; i < count; ++i) ++kinds[static_cast<size_t>(body.shape()->described_face(static_cast<int>(i)).kind)];
  for (auto k : {SurfaceKind::Planar, SurfaceKind::Cylindrical, SurfaceKind::Conical, SurfaceKind::Spherical, SurfaceKind::Toroidal})
    EXPECT_GT(kinds[static_cast<size_t>(k)], 0) << static_cast<int>(k);
}

TEST_F(Descriptions, TheKernelBudgetStopsDescribingABodyAtOnce) {
  const TopoDS_Shape shape = perforated_plate(20, 20);
  const Body body = numbered(shape);
  const size_t count = body.shape()->face_ids.size();
  hostsim::set_kernel_budget(1e-6);
  const size_t kept = body.shape()->describe_all_faces();
  EXPECT_LT(kept, count);
  hostsim::set_kernel_budget(hostsim::kDefaultKernelBudget);
  // The faces left are described when asked for, as they would have been.
  EXPECT_EQ(as_kept(body), alone(shape, count));
  EXPECT_EQ(body.shape()->describe_all_faces(), count);
}

}  // namespace
