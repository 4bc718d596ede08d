// SPDX-License-Identifier: MIT
#include "render/face_mesh.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include "geometry/exact_box.h"
#include "geometry/occ_guard.h"
#include "render/model_picture.h"
#include "render/plane_triangulation.h"

namespace hostsim::render {
namespace {

Vec3 vec(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }

// Steps over an arc of `span` radians on a circle of radius r. The chord stays within the deflection
// (about a pixel). The angle stays within kAngularDeflection, so that a large curved face shades
// smoothly, unless a step that small would be shorter than kShortestStep deflections: on a small
// fillet or hole, a few pixels across, finer steps change no pixel and only multiply the facets.
constexpr double kShortestStep = 8.0;
int arc_steps(double span, double r, double deflection) {
  const double chord = r > deflection / 2 ? 2.0 * std::acos(std::max(-1.0, 1.0 - deflection / r)) : M_PI;
  const double step = std::min(chord, std::max(kAngularDeflection, kShortestStep * deflection / std::max(r, 1e-12)));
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

// Turns the facet so that its vertices run counter-clockwise seen from the side `n` points to.
void orient(Facet& f, const gp_Vec& n) {
  const double e1[3] = {f.p[1][0] - f.p[0][0], f.p[1][1] - f.p[0][1], f.p[1][2] - f.p[0][2]};
  const double e2[3] = {f.p[2][0] - f.p[0][0], f.p[2][1] - f.p[0][1], f.p[2][2] - f.p[0][2]};
  const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (c[0] * n.X() + c[1] * n.Y() + c[2] * n.Z() < 0) std::swap(f.p[1], f.p[2]);
}

// The outward normal of the face at (u, v): the surface's, turned for a reversed face; null where the
// surface has none (a pole).
gp_Vec outward(const TopoDS_Face& face, const BRepAdaptor_Surface& s, double u, double v) {
  gp_Pnt p;
  gp_Vec du, dv;
  s.D1(u, v, p, du, dv);
  gp_Vec n = du.Crossed(dv);
  return face.Orientation() == TopAbs_REVERSED ? -n : n;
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
  const gp_Vec n = outward(face, s, 0.0, 0.0);
  for (const auto& [a, b, c] : t.triangles) {
    out.push_back({{nodes[a], nodes[b], nodes[c]}});
    orient(out.back(), n);
  }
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
      const gp_Vec n = outward(face, s, u0 + (u1 - u0) * (i + 0.5) / nu, v0 + (v1 - v0) * (j + 0.5) / nv);
      out.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
      orient(out.back(), n);
      out.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
      orient(out.back(), n);
    }
  return true;
}

// ---- anything else: OpenCASCADE's mesher, on a copy so the body's own faces stay unmeshed ----

void mesh_general(const TopoDS_Face& face, double deflection, std::vector<Facet>& out) {
  TopoDS_Shape copy = BRepBuilderAPI_Copy(face, true, false).Shape();
  IMeshTools_Parameters p;
  p.Deflection = deflection;
  p.Angle = kAngularDeflection;
  BRepMesh_IncrementalMesh(copy, p, geometry::kernel_progress());
  append_triangulation_facets(copy, out);
}

// Whether the faces close up: each edge that is not degenerate bounds exactly two faces (a seam counts
// twice in its one face). Only then are the facets turned away from the viewer hidden by others.
bool closed(const TopoDS_Shape& shape) {
  NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> uses;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      if (BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) continue;
      if (int* n = uses.ChangeSeek(e.Current())) {
        ++*n;
      } else {
        uses.Bind(e.Current(), 1);
      }
    }
  if (uses.IsEmpty()) return false;
  for (NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher>::Iterator it(uses); it.More(); it.Next())
    if (it.Value() != 2) return false;
  return true;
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

std::vector<std::vector<Vec3>> edge_lines(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  std::vector<std::vector<Vec3>> out;
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    if (BRep_Tool::Degenerated(edge)) continue;
    BRepAdaptor_Curve c(edge);
    const int n = c.GetType() == GeomAbs_Line ? 1 : 72;
    std::vector<Vec3> line;
    for (int k = 0; k <= n; ++k) line.push_back(vec(c.Value(c.FirstParameter() + (c.LastParameter() - c.FirstParameter()) * k / n)));
    out.push_back(std::move(line));
  }
  return out;
}

// The drawings of the last few bodies pictured: a body's shape never changes (a new feature makes a new
// shape), so its facets stay right while it is alive, and the entry holds the shape so that its
// identity is not taken by another.
struct Entry {
  TopoDS_Shape shape;
  std::shared_ptr<const BodyDrawing> drawing;
};
constexpr size_t kKeptBodies = 4;
std::mutex kept_lock;
std::list<Entry> kept;

}  // namespace

void append_triangulation_facets(const TopoDS_Shape& meshed, std::vector<Facet>& out) {
  for (TopExp_Explorer e(meshed, TopAbs_FACE); e.More(); e.Next()) {
    TopLoc_Location loc;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), loc);
    if (tri.IsNull()) continue;
    const gp_Trsf t = loc.Transformation();
    // The mesher's triangles run counter-clockwise about the surface's normal; a reversed face turns them.
    const bool reversed = e.Current().Orientation() == TopAbs_REVERSED;
    for (int i = 1; i <= tri->NbTriangles(); ++i) {
      int a, b, c;
      tri->Triangle(i).Get(a, b, c);
      if (reversed) std::swap(b, c);
      out.push_back({{vec(tri->Node(a).Transformed(t)), vec(tri->Node(b).Transformed(t)), vec(tri->Node(c).Transformed(t))}});
    }
  }
}

std::shared_ptr<const BodyDrawing> body_drawing(const TopoDS_Shape& shape) {
  {
    std::lock_guard<std::mutex> g(kept_lock);
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->shape.IsSame(shape) && it->shape.Location() == shape.Location()) {
        kept.splice(kept.begin(), kept, it);
        return kept.front().drawing;
      }
  }
  auto made = std::make_shared<BodyDrawing>();
  Bnd_Box box;
  BRepBndLib::Add(shape, box, false);
  box.Get(made->box[0], made->box[1], made->box[2], made->box[3], made->box[4], made->box[5]);
  made->deflection = picture_deflection(box);
  made->facets = mesh_shape(shape, made->deflection);
  made->closed = closed(shape);
  made->edges = edge_lines(shape);
  std::shared_ptr<const BodyDrawing> drawing = made;
  std::lock_guard<std::mutex> g(kept_lock);
  kept.push_front({shape, drawing});
  if (kept.size() > kKeptBodies) kept.pop_back();
  return drawing;
}

}  // namespace hostsim::render
