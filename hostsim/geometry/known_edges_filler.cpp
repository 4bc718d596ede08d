// SPDX-License-Identifier: MIT
#include "geometry/known_edges_filler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <BOPDS_CommonBlock.hxx>
#include <BOPDS_DS.hxx>
#include <BOPDS_Iterator.hxx>
#include <BOPDS_Pair.hxx>
#include <BOPDS_Tools.hxx>
#include <BRep_Tool.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Vec.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

namespace hostsim::geometry {
namespace {

// The face/face pairs of another iterator that `keep` keeps, in the same order. The kernel's face/face
// step reads its pairs from the filler's iterator and from nothing else, so that step alone is given this
// one in its place.
class FacePairs : public BOPDS_Iterator {
 public:
  explicit FacePairs(const Handle(NCollection_BaseAllocator)& allocator) : BOPDS_Iterator(allocator) {}

  template <class Keep>
  void take(BOPDS_Iterator& from, const BOPDS_PDS& ds, const Keep& keep) {
    SetDS(ds);
    BOPDS_VectorOfPair& pairs = myLists(BOPDS_Tools::TypeToInteger(TopAbs_FACE, TopAbs_FACE));
    for (from.Initialize(TopAbs_FACE, TopAbs_FACE); from.More(); from.Next()) {
      Standard_Integer a = 0, b = 0;
      from.Value(a, b);
      if (keep(a, b)) pairs.Appended() = BOPDS_Pair(a, b);
    }
  }
};

}  // namespace

void KnownEdgesFiller::PerformFF(const Message_ProgressRange& range) {
  FacePairs pairs(myAllocator);
  left_out_ = 0;
  pairs.take(*myIterator, myDS, [this](int a, int b) {
    if (!gives_known_edges(a, b) && !gives_known_edges(b, a)) return true;
    ++left_out_;
    return false;
  });
  const BOPDS_PIterator all = myIterator;
  myIterator = &pairs;
  try {
    BOPAlgo_PaveFiller::PerformFF(range);
  } catch (...) {
    myIterator = all;
    throw;
  }
  myIterator = all;
}

bool KnownEdgesFiller::gives_known_edges(int plane, int cylinder) const {
  const TopoDS_Face& plane_face = TopoDS::Face(myDS->Shape(plane));
  const TopoDS_Face& cylinder_face = TopoDS::Face(myDS->Shape(cylinder));
  const BRepAdaptor_Surface plane_surface(plane_face, Standard_False), cylinder_surface(cylinder_face, Standard_False);
  if (plane_surface.GetType() != GeomAbs_Plane || cylinder_surface.GetType() != GeomAbs_Cylinder) return false;
  const gp_Pln pln = plane_surface.Plane();
  const gp_Cylinder cyl = cylinder_surface.Cylinder();
  const gp_Dir axis = cyl.Axis().Direction();
  if (!axis.IsParallel(pln.Axis().Direction(), Precision::Angular())) return false;

  // The cylinder's second parameter runs along its axis, so the plane is the one line of parameters
  // `level`, and the face must end there: a face reaching across the plane is cut by it, one clear of it
  // costs the kernel little.
  const double tolerance =
      std::max(BRep_Tool::Tolerance(plane_face), BRep_Tool::Tolerance(cylinder_face)) + Precision::Confusion();
  const double level = gp_Vec(cyl.Location(), pln.Location()).Dot(gp_Vec(axis));
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(cylinder_face, u0, u1, v0, v1);
  const bool starts = std::fabs(level - v0) <= tolerance, ends = std::fabs(level - v1) <= tolerance;
  if (starts == ends) return false;

  // Where the face meets the plane it has edges in the plane, each of them lying in the plane's face
  // piece for piece (the kernel found each piece in that face already); an edge only reaching the plane
  // ends on one of them. Edges drawn on the face other than along its parameters are not weighed.
  std::vector<TopoDS_Vertex> on_edges_in_plane, reaching;
  for (TopExp_Explorer e(cylinder_face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    double first = 0, last = 0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, cylinder_face, first, last);
    if (pcurve.IsNull() || pcurve->DynamicType() != STANDARD_TYPE(Geom2d_Line)) return false;
    const double va = pcurve->Value(first).Y() - level, vb = pcurve->Value(last).Y() - level;
    const bool a_in = std::fabs(va) <= tolerance, b_in = std::fabs(vb) <= tolerance;
    if (a_in && b_in) {
      const int index = myDS->Index(edge);
      if (index < 0 || !myDS->HasPaveBlocks(index) || myDS->PaveBlocks(index).IsEmpty()) return false;
      for (BOPDS_ListOfPaveBlock::Iterator block(myDS->PaveBlocks(index)); block.More(); block.Next()) {
        if (!myDS->IsCommonBlock(block.Value())) return false;
        const Handle(BOPDS_CommonBlock) common = myDS->CommonBlock(block.Value());
        if (common.IsNull() || !common->Contains(plane)) return false;
      }
      TopoDS_Vertex a, b;
      TopExp::Vertices(edge, a, b);
      on_edges_in_plane.push_back(a);
      on_edges_in_plane.push_back(b);
    } else if (a_in || b_in) {
      reaching.push_back(a_in ? TopExp::FirstVertex(edge) : TopExp::LastVertex(edge));
    } else if (va * vb < 0) {
      return false;
    }
  }
  if (on_edges_in_plane.empty()) return false;
  return std::all_of(reaching.begin(), reaching.end(), [&](const TopoDS_Vertex& v) {
    return std::any_of(on_edges_in_plane.begin(), on_edges_in_plane.end(),
                       [&](const TopoDS_Vertex& w) { return v.IsSame(w); });
  });
}

}  // namespace hostsim::geometry
