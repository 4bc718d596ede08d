// SPDX-License-Identifier: MIT
#include "render/mesh_bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace hostsim::render {

MeshTiming time_picture_meshing(const TopoDS_Shape& shape, int repeat) {
  if (shape.IsNull()) throw std::invalid_argument("the active part has no body to mesh");
  if (repeat < 1) throw std::invalid_argument("\"repeat\" must be at least 1");
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  // The renderer's tolerances: a linear deflection of a thousandth of the diagonal, 0.3 rad angular.
  const double diag = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
  const double deflection = std::max(1e-3, diag * 1e-3);

  MeshTiming t;
  std::vector<double> times;
  for (int run = 0; run < repeat; ++run) {
    TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, true, false).Shape();
    BRepTools::Clean(copy);
    auto start = std::chrono::steady_clock::now();
    BRepMesh_IncrementalMesh(copy, deflection, false, 0.3, false);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    t.faces = t.triangles = 0;
    for (TopExp_Explorer e(copy, TopAbs_FACE); e.More(); e.Next()) {
      ++t.faces;
      TopLoc_Location loc;
      Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), loc);
      if (!tri.IsNull()) t.triangles += tri->NbTriangles();
    }
  }
  std::sort(times.begin(), times.end());
  t.min_seconds = times.front();
  t.median_seconds = times.size() % 2 ? times[times.size() / 2]
                                      : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  return t;
}

}  // namespace hostsim::render
