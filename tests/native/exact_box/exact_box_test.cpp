// SPDX-License-Identifier: MIT
// The host's exact box in closed form against OpenCASCADE's general optimiser on the same shapes: whole
// and partial cylinders, cones, spheres and tori, moved and turned, a plate whose hole edges are
// filleted (tori bounded by circles), and faces the closed form must leave to the optimiser (a cylinder
// cut by a slanted plane).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "geometry/exact_box.h"
#include "support/turned.h"

namespace {

// Compares two ways of bounding a shape. The parameterised suite puts each Case's shape, and a
// copy passed through turned(), into add_exact_box and into BRepBndLib::AddOptimal, and expects
// the same six coordinates. The second test calls add_closed_form_box face by face and checks
// which faces it accepts. Both tests use filleted_plate(), so a change to its holes or rims also
// changes the face count the second test expects.
TopoDS_Shape filleted_plate() {
  TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 30, 15).Shape();
  // Each drill runs from z = -1 to z = 16 through a plate that spans 0 to 15, so no drill end is
  // coplanar with a plate face during the cut.
  for (double x : {10.0, 30.0})
    for (double y : {10.0, 20.0})
      plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -1), gp_Dir(0, 0, 1)), 3, 17).Shape()).Shape();
  BRepFilletAPI_MakeFillet fillet(plate);
  // The explorer reaches an edge once through each face that shares it, so each rim is handed to
  // Add twice; the builder still keeps one contour for it.
  for (TopExp_Explorer e(plate, TopAbs_EDGE); e.More(); e.Next())
    if (BRepAdaptor_Curve(TopoDS::Edge(e.Current())).GetType() == GeomAbs_Circle) fillet.Add(0.5, TopoDS::Edge(e.Current()));
  return fillet.Shape();
}

struct Case {
  std::string name;
  // A function rather than a finished shape, so the modelling runs inside the test and not while
  // the suite is being registered.
  std::function<TopoDS_Shape()> make;
};

class ExactBox : public ::testing::TestWithParam<Case> {};

TEST_P(ExactBox, EqualsTheOptimisersBox) {
  for (const TopoDS_Shape& shape : {GetParam().make(), turned(GetParam().make())}) {
    Bnd_Box ours, theirs;
    hostsim::geometry::add_exact_box(shape, ours);
    // The two false flags leave out triangulation and shape tolerances, so the reference bounds
    // the bare geometry. A tolerance margin would count against the 1e-6 allowed below.
    BRepBndLib::AddOptimal(shape, theirs, false, false);
    double a[6], b[6];
    // Get fills the lower corner first, then the upper one, so a k of 0 to 2 is a minimum and 3 to
    // 5 a maximum.
    ours.Get(a[0], a[1], a[2], a[3], a[4], a[5]);
    theirs.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << GetParam().name << " corner value " << k;
  }
}

// Angles are in radians. The partial shapes mix extremes on an edge with extremes inside a face:
// the sphere band reaches z = 6·sin(1.1), about 5.35, at its upper edge, while the torus piece
// covers tube angles 0.3 to 2.0 and so peaks at z = 2 at π/2, between its edges.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ExactBox,
    ::testing::Values(
        Case{"cylinder", [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1)), 4, 9).Shape(); }},
        Case{"cylinder sector", [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 0)), 4, 9, 2.2).Shape(); }},
        Case{"cone", [] { return BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 1)), 5, 2, 8).Shape(); }},
        Case{"cone sector to its apex", [] { return BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5, 0, 8, 4.0).Shape(); }},
        Case{"sphere", [] { return BRepPrimAPI_MakeSphere(gp_Pnt(3, 2, 1), 6).Shape(); }},
        Case{"sphere band", [] { return BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 6, -0.4, 1.1, 5.0).Shape(); }},
        Case{"torus", [] { return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 1)), 10, 2).Shape(); }},
        Case{"torus piece", [] { return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10, 2, 0.3, 2.0, 4.0).Shape(); }},
        Case{"filleted plate", filleted_plate},
        Case{"slanted cut cylinder", [] {
          TopoDS_Shape c = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 4, 20).Shape();
          gp_Trsf r;
          // The cutter's bottom plane tilts about the axis through z = 10, so it crosses the wall
          // between about 10 - 4·tan(0.5) = 7.8 and 12.2. That is clear of both ends of the
          // cylinder and leaves an elliptical edge.
          r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 10), gp_Dir(1, 0, 0)), 0.5);
          TopoDS_Shape cutter = BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(gp_Pnt(-20, -20, 10), 40, 40, 40).Shape(), r).Shape();
          return BRepAlgoAPI_Cut(c, cutter).Shape();
        }}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string n = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names, so "torus piece"
      // becomes "torus_piece". Case names must still differ after the replacement.
      for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The plate's walls and fillets are bounded in closed form (the optimiser's search over each torus is
// what made a filleted plate's box take seconds); the slanted cut leaves its cylinder to the optimiser.
TEST(ExactBox, WallsAndFilletsTakeTheClosedForm) {
  int curved = 0, closed = 0;
  for (TopExp_Explorer e(filleted_plate(), TopAbs_FACE); e.More(); e.Next()) {
    const TopoDS_Face& f = TopoDS::Face(e.Current());
    Bnd_Box b;
    const bool planar = BRepAdaptor_Surface(f).GetType() == GeomAbs_Plane;
    curved += !planar;
    // Planes are offered as well: they must leave the box void, and one that returned true would
    // raise closed above the curved count.
    closed += hostsim::geometry::add_closed_form_box(f, b);
    if (planar) {
      EXPECT_TRUE(b.IsVoid());
    }
  }
  // Each of the four holes gives a wall and two fillets, one at each rim.
  EXPECT_EQ(curved, 4 * 3);
  EXPECT_EQ(closed, curved);
  TopoDS_Shape c = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 4, 20).Shape();
  gp_Trsf r;
  r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 10), gp_Dir(1, 0, 0)), 0.5);
  c = BRepAlgoAPI_Cut(c, BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(gp_Pnt(-20, -20, 10), 40, 40, 40).Shape(), r).Shape()).Shape();
  for (TopExp_Explorer e(c, TopAbs_FACE); e.More(); e.Next()) {
    Bnd_Box b;
    if (BRepAdaptor_Surface(TopoDS::Face(e.Current())).GetType() == GeomAbs_Cylinder) {
      EXPECT_FALSE(hostsim::geometry::add_closed_form_box(TopoDS::Face(e.Current()), b));
    }
  }
}

}  // namespace
