// SPDX-License-Identifier: MIT
// The host's pattern boolean, which leaves out the face pairs of cylinders standing on a face of the
// body, against the kernel's own boolean of the same shapes: the same solid, face for face, and pairs
// left out only where the cylinder stands wholly on the face, perpendicular to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

#include "geometry/known_edges_filler.h"
#include "support/turned.h"

namespace {

using hostsim::geometry::KnownEdgesFiller;

const TopoDS_Shape kPlate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 60, 40, 10).Shape();

TopoDS_Shape cylinder(double x, double y, double z0, double height, gp_Dir axis = gp_Dir(0, 0, 1)) {
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z0), axis), 2.0, height).Shape();
}

// Twelve cylinders on a grid inside the plate, from `z0` up `height`.
std::vector<TopoDS_Shape> grid(double z0, double height) {
  std::vector<TopoDS_Shape> out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) out.push_back(cylinder(10 + 12 * i, 8 + 12 * j, z0, height));
  return out;
}

// A slot 10 long and 4 wide along x from (x, y), standing on z = 0 and 15 high: two half cylinders and
// two planes round it.
TopoDS_Shape slot(double x, double y) {
  const gp_Pnt a(x, y - 2, 0), b(x + 10, y - 2, 0), c(x + 10, y + 2, 0), d(x, y + 2, 0);
  const gp_Circ left(gp_Ax2(gp_Pnt(x, y, 0), gp_Dir(0, 0, 1)), 2), right(gp_Ax2(gp_Pnt(x + 10, y, 0), gp_Dir(0, 0, 1)), 2);
  BRepBuilderAPI_MakeWire wire;
  wire.Add(BRepBuilderAPI_MakeEdge(a, b).Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(right, b, c).Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(c, d).Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(left, d, a).Edge());
  return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(wire.Wire()).Face(), gp_Vec(0, 0, 15)).Shape();
}

TopoDS_Shape moved(const TopoDS_Shape& s, const gp_Trsf& t) { return BRepBuilderAPI_Transform(s, t, true).Shape(); }

std::vector<TopoDS_Shape> moved(const std::vector<TopoDS_Shape>& shapes, const gp_Trsf& t) {
  std::vector<TopoDS_Shape> out;
  for (const auto& s : shapes) out.push_back(moved(s, t));
  return out;
}

gp_Trsf mirror() {
  gp_Trsf t;
  t.SetMirror(gp_Ax2(gp_Pnt(30, 0, 0), gp_Dir(1, 0, 0)));
  return t;
}

TopoDS_Compound compound(const std::vector<TopoDS_Shape>& shapes) {
  BRep_Builder b;
  TopoDS_Compound c;
  b.MakeCompound(c);
  for (const auto& s : shapes) b.Add(c, s);
  return c;
}

std::unique_ptr<BRepAlgoAPI_BooleanOperation> operation(bool fuse, const BOPAlgo_PaveFiller* filler) {
  if (filler) {
    if (fuse) return std::make_unique<BRepAlgoAPI_Fuse>(*filler);
    return std::make_unique<BRepAlgoAPI_Cut>(*filler);
  }
  if (fuse) return std::make_unique<BRepAlgoAPI_Fuse>();
  return std::make_unique<BRepAlgoAPI_Cut>();
}

// The body with the tool added or cut out, through the filler when one is given (already performed).
TopoDS_Shape combined(const TopoDS_Shape& body, const TopoDS_Shape& tool, bool fuse, const BOPAlgo_PaveFiller* filler) {
  auto op = operation(fuse, filler);
  TopTools_ListOfShape arguments, tools;
  arguments.Append(body);
  tools.Append(tool);
  op->SetArguments(arguments);
  op->SetTools(tools);
  op->SetRunParallel(true);
  op->Build();
  EXPECT_TRUE(op->IsDone() && !op->HasErrors());
  return op->Shape();
}

struct Measure {
  double volume;
  int faces, edges, vertices;
};

Measure measure(const TopoDS_Shape& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s, props);
  TopTools_IndexedMapOfShape f, e, v;
  TopExp::MapShapes(s, TopAbs_FACE, f);
  TopExp::MapShapes(s, TopAbs_EDGE, e);
  TopExp::MapShapes(s, TopAbs_VERTEX, v);
  return {props.Mass(), f.Extent(), e.Extent(), v.Extent()};
}

struct Case {
  std::string name;
  TopoDS_Shape body;
  std::vector<TopoDS_Shape> copies;
  bool fuse;
  int left_out;  // face pairs the filler must leave out
};

TEST(KnownEdgesFiller, GivesTheKernelsSolidAndLeavesOutOnlyCylindersStandingOnAFace) {
  const std::vector<Case> cases = {
      {"holes sketched on the bottom face", kPlate, grid(0, 15), false, 12},
      {"bosses sketched on the top face", kPlate, grid(10, 5), true, 12},
      {"holes started below the plate", kPlate, grid(-1, 12), false, 0},
      {"holes ending on the top face", kPlate, grid(-5, 15), false, 12},
      {"a hole over the plate's edge", kPlate, {cylinder(0, 20, 0, 15)}, false, 0},
      {"a slanted hole", kPlate, {cylinder(30, 20, 0, 15, gp_Dir(0.2, 0, 1))}, false, 0},
      {"slots sketched on the bottom face", kPlate, {slot(8, 10), slot(35, 28)}, false, 4},
      {"mirrored holes", kPlate, moved(grid(0, 15), mirror()), false, 12},
      {"holes on a plate turned in space", turned(kPlate), moved(grid(0, 15), general_placement()), false, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TopoDS_Compound tool = compound(c.copies);
    KnownEdgesFiller filler;
    TopTools_ListOfShape all;
    all.Append(c.body);
    all.Append(tool);
    filler.SetArguments(all);
    filler.SetRunParallel(true);
    filler.Perform();
    ASSERT_FALSE(filler.HasErrors());
    EXPECT_EQ(filler.left_out(), c.left_out);

    const TopoDS_Shape ours = combined(c.body, tool, c.fuse, &filler);
    const TopoDS_Shape kernels = combined(c.body, tool, c.fuse, nullptr);
    EXPECT_TRUE(BRepCheck_Analyzer(ours).IsValid());
    const Measure a = measure(ours), b = measure(kernels);
    EXPECT_NEAR(a.volume, b.volume, 1e-9 * b.volume);
    EXPECT_NE(a.volume, measure(c.body).volume);
    EXPECT_EQ(a.faces, b.faces);
    EXPECT_EQ(a.edges, b.edges);
    EXPECT_EQ(a.vertices, b.vertices);
  }
}

}  // namespace
