// SPDX-License-Identifier: MIT
// The host's check of a built shape gives OpenCASCADE's own verdict: faces of many holes, valid and
// spoilt in each way a face's wires can be wrong (two holes crossing, next to any hole of a row, a hole
// inside a hole, a hole outside the outline, a hole turned as material, a hole met twice), solids made
// from them (one large enough to be checked in shares), a plate whose hole edges are filleted, shells
// left open, with a face turned or twice, and solids with a seam or degenerate edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "geometry/shape_check.h"

namespace {

struct Hole {
  double x, y, r;
  bool as_hole = true;  // false: the wire runs as an outline of material would
};

// A 100 x 60 face on the plane z = 0 with these circular holes (each hole wire may be added twice).
TopoDS_Face plate_face(const std::vector<Hole>& holes, int twice = -1) {
  BRepBuilderAPI_MakeFace f(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)),
                            BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0), gp_Pnt(100, 60, 0),
                                                       gp_Pnt(0, 60, 0), true)
                                .Wire());
  for (size_t i = 0; i < holes.size(); ++i) {
    const Hole& h = holes[i];
    TopoDS_Wire w = BRepBuilderAPI_MakeWire(
                        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(h.x, h.y, 0), gp_Dir(0, 0, 1)), h.r)))
                        .Wire();
    if (h.as_hole) w.Reverse();
    f.Add(w);
    if (static_cast<int>(i) == twice) f.Add(w);
  }
  return f.Face();
}

// A row of `n` holes of radius 3 at 10 mm pitch along y = 15, and another along y = 45.
std::vector<Hole> rows_of_holes(int n) {
  std::vector<Hole> h;
  for (int i = 0; i < n; ++i) {
    h.push_back({10.0 * i + 5.0, 15.0, 3.0});
    h.push_back({10.0 * i + 5.0, 45.0, 3.0});
  }
  return h;
}

// One row of 20 holes of radius 1.5 at 5 mm pitch along y = 30: their bounds follow one another in u.
std::vector<Hole> one_row() {
  std::vector<Hole> h;
  for (int i = 0; i < 20; ++i) h.push_back({5.0 * i + 2.5, 30.0, 1.5});
  return h;
}

// 20 x 13 holes of radius 1 at 4 mm pitch: a plate of them is checked in shares side by side.
std::vector<Hole> grid_of_holes() {
  std::vector<Hole> h;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 13; ++j) h.push_back({4.0 * i + 2.0, 4.0 * j + 2.0, 1.0});
  return h;
}

TopoDS_Shape plate_solid(const TopoDS_Face& f) { return BRepPrimAPI_MakePrism(f, gp_Vec(0, 0, 8)).Shape(); }

// A 100 x 60 x 8 block with 12 drilled holes, every hole edge rounded 0.5.
TopoDS_Shape filleted_plate() {
  TopoDS_Shape s = BRepPrimAPI_MakeBox(100, 60, 8).Shape();
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 2; ++j)
      s = BRepAlgoAPI_Cut(s, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(15.0 * i + 12, 30.0 * j + 15, -1), gp_Dir(0, 0, 1)),
                                                       3.0, 10.0)
                                 .Shape())
              .Shape();
  BRepFilletAPI_MakeFillet mf(s);
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(s, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    double first, last;
    Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(edges(i)), first, last);
    if (!c.IsNull() && c->DynamicType()->Name() == std::string("Geom_Circle")) mf.Add(0.5, TopoDS::Edge(edges(i)));
  }
  mf.Build();
  return mf.Shape();
}

enum class Spoil { kLeftOut, kTurned, kTwice };

// A solid of `shape`'s faces with its last face left out of the shell, turned in it, or put in twice.
TopoDS_Shape spoilt_shell(const TopoDS_Shape& shape, Spoil how) {
  std::vector<TopoDS_Shape> faces;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) faces.push_back(f.Current());
  BRep_Builder b;
  TopoDS_Shell shell;
  b.MakeShell(shell);
  for (size_t k = 0; k + 1 < faces.size(); ++k) b.Add(shell, faces[k]);
  if (how == Spoil::kTurned) b.Add(shell, faces.back().Reversed());
  if (how == Spoil::kTwice) b.Add(shell, faces.back());
  if (how == Spoil::kTwice) b.Add(shell, faces.back());
  TopoDS_Solid solid;
  b.MakeSolid(solid);
  b.Add(solid, shell);
  return solid;
}

TEST(ShapeCheck, GivesTheKernelsVerdict) {
  auto with = [](std::vector<Hole> h, Hole extra) {
    h.push_back(extra);
    return h;
  };
  const std::vector<Hole> many = rows_of_holes(9);
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    bool valid;
  };
  std::vector<Case> cases = {
      {"a face of 18 holes", plate_face(many), true},
      {"a face of 3 holes (checked whole)", plate_face(rows_of_holes(1)), true},
      {"two holes crossing", plate_face(with(many, {9.0, 15.0, 3.0})), false},
      {"a hole inside a hole", plate_face(with(many, {5.0, 15.0, 1.0})), false},
      {"a hole beyond the outline", plate_face(with(many, {120.0, 30.0, 3.0})), false},
      {"a hole across the outline", plate_face(with(many, {99.0, 30.0, 3.0})), false},
      {"a hole turned as material", plate_face(with(many, {50.0, 30.0, 3.0, false})), false},
      {"a hole met twice", plate_face(many, 4), false},
      {"a plate of 18 holes", plate_solid(plate_face(many)), true},
      {"a plate with two holes crossing", plate_solid(plate_face(with(many, {9.0, 15.0, 3.0}))), false},
      {"a plate of 260 holes", plate_solid(plate_face(grid_of_holes())), true},
      {"a plate of 260 holes, two crossing", plate_solid(plate_face(with(grid_of_holes(), {3.0, 2.0, 1.0}))), false},
      {"a plate with its hole edges rounded", filleted_plate(), true},
      {"a shell left open", spoilt_shell(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), Spoil::kLeftOut), false},
      {"a shell with a face turned", spoilt_shell(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), Spoil::kTurned), false},
      {"a shell with a face twice", spoilt_shell(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), Spoil::kTwice), false},
      {"a plate with a face turned", spoilt_shell(filleted_plate(), Spoil::kTurned), false},
      {"a cylinder (a seam)", BRepPrimAPI_MakeCylinder(3.0, 10.0).Shape(), true},
      {"a sphere (degenerate edges)", BRepPrimAPI_MakeSphere(3.0).Shape(), true},
  };
  // A small hole crossing each hole of a row in turn (and no other): wherever the pair falls in the order
  // the face's holes are checked in, together or apart.
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("a hole crossing hole " + std::to_string(i) + " of a row");
  for (int i = 0; i < 20; ++i)
    cases.push_back({names[static_cast<size_t>(i)].c_str(), plate_face(with(one_row(), {5.0 * i + 4.5, 30.0, 1.0})), false});
  cases.push_back({"a row of 20 holes", plate_face(one_row()), true});
  for (const auto& c : cases) {
    const bool kernel = BRepCheck_Analyzer(c.shape).IsValid();
    EXPECT_EQ(kernel, c.valid) << c.name << ": the case does not show what it is meant to";
    EXPECT_EQ(hostsim::geometry::is_valid_shape(c.shape), kernel) << c.name;
  }
}

}  // namespace
