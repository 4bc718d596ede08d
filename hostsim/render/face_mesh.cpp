// SPDX-License-Identifier: MIT
#include "render/face_mesh.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include "geometry/exact_box.h"
#include "render/model_picture.h"
#include "render/plane_triangulation.h"

namespace hostsim::render {
namespace {

Vec3 vec(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }

// Steps over an arc of `span` radians on a circle of radius r: the chord stays within the deflection
// and the angle within kAngularDeflection.
int arc_steps(double span, double r, double deflection) {
  double step = kAngularDeflection;
  if (r > deflection) step = std::min(step, 2.0 * std::acos(1.0 - deflection / r));
  return std::max(1, static_cast<int>(std::ceil(std::fabs(span) / step - 1e-9)));
}

// The points of an edge from its first to its last parameter, in world coordinates. Its ends are its
// vertices' points, so the pieces of a boundary meet exactly where their edges meet (a gap of a
// rounding error would let the inside of a hole pass for the face's own).
std::vector<gp_Pnt> edge_points(const TopoDS_Edge& edge, double deflection) {
  std::vector<gp_Pnt> out;
  if (BRep_Tool::Degenerated(edge)) return out;
  BRepAdaptor_Curve c(edge);
  const double f = c.FirstParameter(), l = c.LastParameter();
  switch (c.GetType()) {
    case GeomAbs_Line:
      out = {c.Value(f), c.Value(l)};
      break;
    case GeomAbs_Circle: {
      const int n = arc_steps(l - f, c.Circle().Radius(), deflection);
      for (int k = 0; k <= n; ++k) out.push_back(c.Value(f + (l - f) * k / n));
      break;
    }
    default: {
      GCPnts_TangentialDeflection d(c, kAngularDeflection, deflection, 2);
      for (int k = 1; k <= d.NbPoints(); ++k) out.push_back(d.Value(k));
    }
  }
  TopoDS_Vertex first = TopExp::FirstVertex(edge), last = TopExp::LastVertex(edge);
  if (out.size() >= 2 && !first.IsNull() && !last.IsNull()) {
    out.front() = BRep_Tool::Pnt(first);
    out.back() = BRep_Tool::Pnt(last);
  }
  return out;
}

// ---- planes: the outline and holes, constrained, Delaunay inside ----

void mesh_plane(const TopoDS_Face& face, const BRepAdaptor_Surface& s, double deflection, std::vector<Facet>& out) {
  const gp_Pln plane = s.Plane();
  std::vector<std::vector<PlanePoint>> chains;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(face, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    std::vector<PlanePoint> chain;
    for (const gp_Pnt& p : edge_points(TopoDS::Edge(edges(i)), deflection)) {
      double u, v;
      ElSLib::Parameters(plane, p, u, v);
      chain.push_back({u, v});
    }
    chains.push_back(std::move(chain));
  }
  const PlaneTriangles t = triangulate_plane_region(chains);
  std::vector<Vec3> nodes;
  nodes.reserve(t.points.size());
  for (const PlanePoint& p : t.points) nodes.push_back(vec(ElSLib::Value(p.u, p.v, plane)));
  for (const auto& [a, b, c] : t.triangles) out.push_back({{nodes[a], nodes[b], nodes[c]}});
}

// ---- analytic faces bounded along their parameter lines: a grid ----

bool mesh_grid(const TopoDS_Face& face, const BRepAdaptor_Surface& s, double deflection, std::vector<Facet>& out) {
  const GeomAbs_SurfaceType type = s.GetType();
  if (type != GeomAbs_Cylinder && type != GeomAbs_Cone && type != GeomAbs_Sphere && type != GeomAbs_Torus) return false;
  auto rect = geometry::parameter_rectangle(face);
  if (!rect) return false;
  const auto [u0, u1] = rect->first;
  const auto [v0, v1] = rect->second;
  int nu = 1, nv = 1;
  switch (type) {
    case GeomAbs_Cylinder:
      nu = arc_steps(u1 - u0, s.Cylinder().Radius(), deflection);
      break;
    case GeomAbs_Cone: {
      const gp_Cone c = s.Cone();
      const double r = std::max(std::fabs(c.RefRadius() + v0 * std::sin(c.SemiAngle())),
                                std::fabs(c.RefRadius() + v1 * std::sin(c.SemiAngle())));
      nu = arc_steps(u1 - u0, r, deflection);
      break;
    }
    case GeomAbs_Sphere:
      nu = arc_steps(u1 - u0, s.Sphere().Radius(), deflection);
      nv = arc_steps(v1 - v0, s.Sphere().Radius(), deflection);
      break;
    default:
      nu = arc_steps(u1 - u0, s.Torus().MajorRadius() + s.Torus().MinorRadius(), deflection);
      nv = arc_steps(v1 - v0, s.Torus().MinorRadius(), deflection);
  }
  std::vector<Vec3> nodes;
  nodes.reserve(static_cast<size_t>(nu + 1) * static_cast<size_t>(nv + 1));
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) nodes.push_back(vec(s.Value(u0 + (u1 - u0) * i / nu, v0 + (v1 - v0) * j / nv)));
  auto at = [&](int i, int j) { return nodes[static_cast<size_t>(j) * (nu + 1) + i]; };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      out.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
      out.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
    }
  return true;
}

// ---- anything else: OpenCASCADE's mesher, on a copy so the body's own faces stay unmeshed ----

void mesh_general(const TopoDS_Face& face, double deflection, std::vector<Facet>& out) {
  TopoDS_Shape copy = BRepBuilderAPI_Copy(face, true, false).Shape();
  BRepMesh_IncrementalMesh(copy, deflection, false, kAngularDeflection, false);
  for (TopExp_Explorer e(copy, TopAbs_FACE); e.More(); e.Next()) {
    TopLoc_Location loc;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), loc);
    if (tri.IsNull()) continue;
    const gp_Trsf t = loc.Transformation();
    for (int i = 1; i <= tri->NbTriangles(); ++i) {
      int a, b, c;
      tri->Triangle(i).Get(a, b, c);
      out.push_back({{vec(tri->Node(a).Transformed(t)), vec(tri->Node(b).Transformed(t)), vec(tri->Node(c).Transformed(t))}});
    }
  }
}

std::vector<Facet> mesh_shape(const TopoDS_Shape& shape, double deflection) {
  std::vector<Facet> out;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    BRepAdaptor_Surface s(face, true);
    if (s.GetType() == GeomAbs_Plane) {
      mesh_plane(face, s, deflection, out);
    } else if (!mesh_grid(face, s, deflection, out)) {
      mesh_general(face, deflection, out);
    }
  }
  return out;
}

// The facets of the last few bodies pictured: a body's shape never changes (a new feature makes a new
// shape), so its facets stay right while it is alive, and the entry holds the shape so that its
// identity is not taken by another.
struct Entry {
  TopoDS_Shape shape;
  double deflection;
  std::shared_ptr<const std::vector<Facet>> facets;
};
constexpr size_t kKeptBodies = 4;
std::mutex kept_lock;
std::list<Entry> kept;

}  // namespace

std::shared_ptr<const std::vector<Facet>> picture_facets(const TopoDS_Shape& shape, double deflection) {
  {
    std::lock_guard<std::mutex> g(kept_lock);
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->shape.IsSame(shape) && it->shape.Location() == shape.Location() && it->deflection == deflection) {
        kept.splice(kept.begin(), kept, it);
        return kept.front().facets;
      }
  }
  auto facets = std::make_shared<const std::vector<Facet>>(mesh_shape(shape, deflection));
  std::lock_guard<std::mutex> g(kept_lock);
  kept.push_front({shape, deflection, facets});
  if (kept.size() > kKeptBodies) kept.pop_back();
  return facets;
}

}  // namespace hostsim::render
