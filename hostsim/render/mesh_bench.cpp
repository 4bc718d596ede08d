// SPDX-License-Identifier: MIT
#include "render/mesh_bench.h"

#include "render/model_picture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace hostsim::render {

// Times the kernel's mesher on a shape at the deflection a picture would use, and reports the
// fastest and median run with the face and triangle counts. Each run meshes its own copy, so the
// caller's shape gains no triangulation.
MeshTiming time_picture_meshing(const TopoDS_Shape& shape, int repeat) {
  if (shape.IsNull()) throw std::invalid_argument("the active part has no body to mesh");
  if (repeat < 1) throw std::invalid_argument("\"repeat\" must be at least 1");
  Bnd_Box box;
  BRepBndLib::Add(shape, box, false);  // as the renderer does: from the geometry
  const double deflection = picture_deflection(box);

  MeshTiming t;
  std::vector<double> times;
  for (int run = 0; run < repeat; ++run) {
    // The geometry is copied without its mesh, and cleaned before the clock starts, so no run
    // reuses earlier triangles.
    TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, true, false).Shape();
    BRepTools::Clean(copy);
    auto start = std::chrono::steady_clock::now();
    mesh_with_kernel(copy, deflection);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Reset each run, so the counts are the last run's and not a sum.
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
  // An even count averages the middle two: 1, 2, 4 and 9 give 3.
  t.median_seconds = times.size() % 2 ? times[times.size() / 2]
                                      : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  return t;
}

}  // namespace hostsim::render
