// SPDX-License-Identifier: MIT
// step_solids FILE: reads FILE with OpenCASCADE's STEP reader and prints one line for each solid it
// holds, in the file's order: its volume (mm³), the centre of its volume and its box (x0 y0 z0 x1 y1 z1,
// mm), as JSON numbers separated by blanks. Exits 1, printing nothing, when the file is not read.
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  STEPControl_Reader reader;
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) return 1;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
    GProp_GProps g;
    BRepGProp::VolumeProperties(e.Current(), g);
    Bnd_Box b;
    BRepBndLib::AddOptimal(e.Current(), b, false, false);
    double x0, y0, z0, x1, y1, z1;
    b.Get(x0, y0, z0, x1, y1, z1);
    const gp_Pnt c = g.CentreOfMass();
    std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", g.Mass(), c.X(), c.Y(), c.Z(), x0, y0,
                z0, x1, y1, z1);
  }
  return 0;
}
