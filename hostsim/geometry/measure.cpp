// SPDX-License-Identifier: MIT
#include "geometry/measure.h"

#include "geometry/exact_box.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Builder.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopExp.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>

#include "common/shares.h"
#include "geometry/kernel_guard.h"
#include "geometry/occ_guard.h"
#include "geometry/shape.h"

namespace hostsim::geometry {
namespace {

Vec3 vec(const gp_XYZ& p) { return {p.X(), p.Y(), p.Z()}; }

// The face's extent along an axis, from the ends of its parameter range on the surface.
double extent_along(const TopoDS_Face& f, const gp_Ax1& ax) {
  Bnd_Box b;
  add_exact_box(f, b);
  double x0, y0, z0, x1, y1, z1;
  b.Get(x0, y0, z0, x1, y1, z1);
  gp_Dir d = ax.Direction();
  double lo = 1e300, hi = -1e300;
  for (double x : {x0, x1})
    for (double y : {y0, y1})
      for (double z : {z0, z1}) {
        double s = gp_Vec(ax.Location(), gp_Pnt(x, y, z)).Dot(gp_Vec(d));
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
  // The box's corners overstate a round face's extent along a tilted axis; the surface's own range is
  // exact for an axis-aligned one, which is what the host's parts have.
  double umin, umax, vmin, vmax;
  BRepTools::UVBounds(f, umin, umax, vmin, vmax);
  return std::min(hi - lo, std::fabs(vmax - vmin));
}

FaceInfo describe_face(const TopoDS_Face& f, int64_t id);
EdgeInfo describe_edge_of(const TopoDS_Edge& e, int64_t id);

// The descriptions, or as much of them as the kernel gives when it fails on an odd face or edge.
FaceInfo describe(const TopoDS_Face& f, int64_t id) {
  try {
    OCC_CATCH_SIGNALS
    return describe_face(f, id);
  } catch (const Standard_Failure&) {
    FaceInfo info;
    info.id = id;
    return info;
  }
}
EdgeInfo describe_edge(const TopoDS_Edge& e, int64_t id) {
  try {
    OCC_CATCH_SIGNALS
    return describe_edge_of(e, id);
  } catch (const Standard_Failure&) {
    EdgeInfo info;
    info.id = id;
    return info;
  }
}

FaceInfo describe_face(const TopoDS_Face& f, int64_t id) {
  FaceInfo info;
  info.id = id;
  GProp_GProps g;
  BRepGProp::SurfaceProperties(f, g);
  info.area = g.Mass();
  info.centre = vec(g.CentreOfMass().XYZ());
  BRepAdaptor_Surface s(f, true);
  switch (s.GetType()) {
    case GeomAbs_Plane: {
      info.kind = SurfaceKind::Planar;
      gp_Pln p = s.Plane();
      gp_Dir n = p.Axis().Direction();
      if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
      info.normal = Vec3{n.X(), n.Y(), n.Z()};
      info.frame = face_frame(*info.normal, vec(p.Location().XYZ()));
      break;
    }
    case GeomAbs_Cylinder: {
      info.kind = SurfaceKind::Cylindrical;
      gp_Cylinder c = s.Cylinder();
      info.axis = Axis{vec(c.Axis().Location().XYZ()), positive_direction(vec(c.Axis().Direction().XYZ()))};
      info.radius = c.Radius();
      info.height = extent_along(f, c.Axis());
      // The surface's normal points away from the axis when its frame is right-handed; the face's
      // orientation turns it out of the material. Pointing towards the axis, it is the wall of a bore.
      info.inner = c.Direct() == (f.Orientation() == TopAbs_REVERSED);
      break;
    }
    case GeomAbs_Cone: {
      info.kind = SurfaceKind::Conical;
      gp_Cone c = s.Cone();
      info.axis = Axis{vec(c.Axis().Location().XYZ()), positive_direction(vec(c.Axis().Direction().XYZ()))};
      double umin, umax, vmin, vmax;
      BRepTools::UVBounds(f, umin, umax, vmin, vmax);
      double r0 = c.RefRadius() + vmin * std::sin(c.SemiAngle()), r1 = c.RefRadius() + vmax * std::sin(c.SemiAngle());
      info.radius = std::max(std::fabs(r0), std::fabs(r1));
      info.height = std::fabs(vmax - vmin) * std::cos(c.SemiAngle());
      break;
    }
    case GeomAbs_Sphere: {
      info.kind = SurfaceKind::Spherical;
      gp_Sphere sp = s.Sphere();
      info.axis = Axis{vec(sp.Location().XYZ()), {0, 0, 1}};
      info.radius = sp.Radius();
      break;
    }
    case GeomAbs_Torus: {
      info.kind = SurfaceKind::Toroidal;
      gp_Torus t = s.Torus();
      info.axis = Axis{vec(t.Axis().Location().XYZ()), positive_direction(vec(t.Axis().Direction().XYZ()))};
      info.radius = t.MajorRadius();
      break;
    }
    default: break;
  }
  return info;
}

EdgeInfo describe_edge_of(const TopoDS_Edge& e, int64_t id) {
  EdgeInfo info;
  info.id = id;
  BRepAdaptor_Curve c(e);
  info.length = GCPnts_AbscissaPoint::Length(c);
  switch (c.GetType()) {
    case GeomAbs_Line: {
      info.kind = CurveKind::Line;
      gp_Pnt a = c.Value(c.FirstParameter()), b = c.Value(c.LastParameter());
      if (e.Orientation() == TopAbs_REVERSED) std::swap(a, b);
      info.centre = 0.5 * (vec(a.XYZ()) + vec(b.XYZ()));
      info.direction = unit(vec(b.XYZ()) - vec(a.XYZ()));
      break;
    }
    case GeomAbs_Circle: {
      gp_Circ ci = c.Circle();
      bool full = std::fabs(c.LastParameter() - c.FirstParameter() - 2 * M_PI) < 1e-9;
      info.kind = full ? CurveKind::Circle : CurveKind::Arc;
      info.centre = vec(ci.Location().XYZ());
      info.radius = ci.Radius();
      break;
    }
    default: {
      info.centre = vec(c.Value(0.5 * (c.FirstParameter() + c.LastParameter())).XYZ());
      break;
    }
  }
  return info;
}

// Positions of the body's faces (or edges) in the order of their ids.
std::vector<size_t> by_id(const std::vector<int64_t>& ids) {
  std::vector<size_t> order(ids.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
  return order;
}

// Faces asked for one at a time before the shape's others are described at once: more than a mate or a
// sketch on a face reads of one body, few enough that a reader of the whole body hardly waits for them.
constexpr size_t kAskedAlone = 8;
// The threads the rest is described on, and the descriptions that make a thread worth starting.
constexpr size_t kMostThreads = 8, kPerThread = 16;

// Describes the positions of `k` (the shape's `count` faces) not yet kept, by `describe_at`, costliest
// first by `cost` (a thread left with the one large face at the end would keep the others waiting):
// each on one thread of a few, as they come free, under one kernel budget checked between
// descriptions. Each description is made alone, as described_face makes it, so which thread made it
// and in what order leaves it the same. A plate of two thousand holes: 320 ms on one thread, 50-90 on
// eight, the floor being its two faces with all the holes (some 45 ms each).
template <class Info, class Describe, class Cost>
size_t describe_rest(KeptDescriptions<Info>& k, size_t count, Describe describe_at, Cost cost) {
  std::vector<size_t> pending;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    if (k.infos.empty()) k.infos.resize(count);
    if (k.kept == count) return count;
    for (size_t i = 0; i < count; ++i)
      if (!k.infos[i]) pending.push_back(i);
  }
  std::vector<size_t> weight(count, 0);
  try {
    OCC_CATCH_SIGNALS
    for (size_t i : pending) weight[i] = cost(i);
  } catch (const Standard_Failure&) {
    // An odd face is weighed as nothing; its description fails or not on its own.
  }
  std::stable_sort(pending.begin(), pending.end(), [&](size_t a, size_t b) { return weight[a] > weight[b]; });

  std::vector<std::optional<Info>> made(pending.size());
  {
    KernelBudget budget;
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t j; !budget.exceeded() && (j = next.fetch_add(1, std::memory_order_relaxed)) < pending.size();) {
        try {
          made[j] = describe_at(pending[j]);
        } catch (...) {
          // Left undescribed: asked for alone, it fails there as it always did.
        }
      }
    };
    const size_t threads = std::clamp<size_t>(pending.size() / kPerThread, 1,
                                              std::min<size_t>(kMostThreads, std::max(1u, std::thread::hardware_concurrency())));
    orvela::run_shares(static_cast<int>(threads), [&](int) { work(); });
  }
  std::lock_guard<std::mutex> hold(k.lock);
  for (size_t j = 0; j < pending.size(); ++j) {
    if (!made[j] || k.infos[pending[j]]) continue;
    k.infos[pending[j]] = std::move(made[j]);
    ++k.kept;
  }
  return k.kept;
}

// The description at `position` of `k` (the shape's `count` faces or edges), made by `describe` the
// first time and kept; the kAskedAlone-th made alone is followed by the rest, by `rest`. The kernel works
// outside the lock, so readers of other faces do not wait for it; two threads describing the same face
// at once keep the first answer (both are the same).
template <class Info, class Describe, class Rest>
Info kept_description(KeptDescriptions<Info>& k, size_t count, int position, Describe describe, Rest rest) {
  const auto at = static_cast<size_t>(position);
  {
    std::lock_guard<std::mutex> hold(k.lock);
    if (k.infos.empty()) k.infos.resize(count);
    if (k.infos[at]) return *k.infos[at];
  }
  Info info = describe();
  {
    std::lock_guard<std::mutex> hold(k.lock);
    if (!k.infos[at]) {
      k.infos[at] = std::move(info);
      ++k.kept;
    }
    if (++k.alone != kAskedAlone || k.kept == count) return *k.infos[at];
  }
  rest();
  std::lock_guard<std::mutex> hold(k.lock);
  return *k.infos[at];
}

size_t edges_of(const TopoDS_Shape& s) {
  size_t n = 0;
  for (TopExp_Explorer e(s, TopAbs_EDGE); e.More(); e.Next()) ++n;
  return n;
}

}  // namespace

FaceInfo Body::Shape::described_face(int position) const {
  return kept_description(
      face_infos_, face_ids.size(), position,
      [&] { return describe(TopoDS::Face(faces(position + 1)), face_ids[static_cast<size_t>(position)]); },
      [&] { describe_all_faces(); });
}

EdgeInfo Body::Shape::described_edge(int position) const {
  // An edge's length takes the kernel about a microsecond: threads would cost more than they spare.
  return kept_description(
      edge_infos_, edge_ids.size(), position,
      [&] { return describe_edge(TopoDS::Edge(edges(position + 1)), edge_ids[static_cast<size_t>(position)]); },
      [] {});
}

size_t Body::Shape::describe_all_faces() const {
  // A face's integration runs along its boundary, so its edges are what it costs.
  return describe_rest(
      face_infos_, face_ids.size(),
      [&](size_t i) { return describe(TopoDS::Face(faces(static_cast<int>(i) + 1)), face_ids[i]); },
      [&](size_t i) { return edges_of(faces(static_cast<int>(i) + 1)); });
}

std::optional<Box> Body::Shape::measured_box() const {
  {
    std::lock_guard<std::mutex> hold(box_lock_);
    if (box_) return *box_;
  }
  // Made outside the lock, as the mass properties are; a failure keeps nothing.
  Bnd_Box b;
  add_exact_box(shape, b);
  std::optional<Box> out;
  if (!b.IsVoid()) {
    out.emplace();
    b.Get(out->min.x, out->min.y, out->min.z, out->max.x, out->max.y, out->max.z);
  }
  std::lock_guard<std::mutex> hold(box_lock_);
  if (!box_) box_ = out;
  return *box_;
}

std::optional<Box> bounding_box(const Body& body) {
  if (body.empty()) return std::nullopt;
  return body.shape()->measured_box();
}

namespace {

MassProperties integrated_mass(const TopoDS_Shape& shape) {
  MassProperties m;
  // Both integrals are sums over the faces, so the faces are integrated in up to four groups at once
  // (a plate of a hundred filleted holes takes tens of milliseconds on one thread), dealt out in turn so
  // that the few costly faces (a plane with a hundred holes) fall in different groups; each group's volume
  // and area are integrated on threads of their own, guarded as this one is, and the groups' sums are
  // added in their order, so the result does not depend on which thread ends first.
  constexpr int kFacesPerGroup = 16, kMostGroups = 4;
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) faces.push_back(TopoDS::Face(e.Current()));
  const int groups = std::clamp(static_cast<int>(faces.size()) / kFacesPerGroup, 1, kMostGroups);
  // OpenCASCADE integrates each face's volume term about the mean of the shape's vertices (counted as
  // often as they occur), so the terms of the groups add up only about one point: each group gets a lone
  // vertex that brings its own mean to the whole body's (it bounds nothing, so it adds no volume or area).
  auto vertex_sum = [](const TopoDS_Shape& s, gp_XYZ& sum) {
    int n = 0;
    for (TopExp_Explorer v(s, TopAbs_VERTEX); v.More(); v.Next(), ++n) sum += BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).XYZ();
    return n;
  };
  gp_XYZ whole(0, 0, 0);
  const int whole_count = vertex_sum(shape, whole);
  std::vector<TopoDS_Compound> parts(groups);
  BRep_Builder builder;
  for (int g = 0; g < groups; ++g) {
    builder.MakeCompound(parts[g]);
    for (size_t i = g; i < faces.size(); i += groups) builder.Add(parts[g], faces[i]);
    if (groups > 1 && whole_count > 0) {
      gp_XYZ own(0, 0, 0);
      const int n = vertex_sum(parts[g], own);
      builder.Add(parts[g], BRepBuilderAPI_MakeVertex(gp_Pnt(whole / whole_count * (n + 1) - own)).Vertex());
    }
  }
  // Task 2g integrates group g's volume, task 2g + 1 its area.
  std::vector<GProp_GProps> vol(groups), surf(groups);
  std::vector<char> done(2 * groups, 0);
  auto integrate = [&](int task) {
    const int g = task / 2;
    done[task] = run_guarded([&] {
      if (task % 2 == 0)
        BRepGProp::VolumeProperties(parts[g], vol[g]);
      else
        BRepGProp::SurfaceProperties(parts[g], surf[g]);
    });
  };
  orvela::run_shares(2 * groups, integrate);
  if (std::find(done.begin(), done.end(), 0) != done.end()) throw Standard_Failure("the mass properties could not be integrated");
  GProp_GProps total_vol = vol[0], total_surf = surf[0];
  for (int g = 1; g < groups; ++g) {
    total_vol.Add(vol[g]);
    total_surf.Add(surf[g]);
  }
  m.volume = total_vol.Mass();
  m.area = total_surf.Mass();
  if (m.volume != 0.0) m.centre = vec(total_vol.CentreOfMass().XYZ());
  // OpenCASCADE's matrix holds the products of inertia with their sign changed (the inertia tensor).
  const gp_Mat j = total_vol.MatrixOfInertia();
  m.jx = j(1, 1), m.jy = j(2, 2), m.jz = j(3, 3);
  m.jxy = -j(1, 2), m.jyz = -j(2, 3), m.jxz = -j(1, 3);
  // A body whose faces all point inward integrates to minus its volume and moments (its centre is the
  // same): the material is the same, so its measures are.
  if (m.volume < 0) {
    for (double* v : {&m.volume, &m.jx, &m.jy, &m.jz, &m.jxy, &m.jyz, &m.jxz}) *v = -*v;
  }
  // Integrals the kernel could not make sense of are no measures at all: the call is refused rather
  // than answered with them.
  for (double v : {m.volume, m.area, m.centre.x, m.centre.y, m.centre.z, m.jx, m.jy, m.jz, m.jxy, m.jyz, m.jxz})
    if (!std::isfinite(v)) throw Standard_Failure("the mass properties are not finite");
  return m;
}

}  // namespace

MassProperties Body::Shape::measured_mass() const {
  {
    std::lock_guard<std::mutex> hold(mass_lock_);
    if (mass_) return *mass_;
  }
  // Integrated outside the lock, as the descriptions are; a failure keeps nothing.
  MassProperties m = integrated_mass(shape);
  std::lock_guard<std::mutex> hold(mass_lock_);
  if (!mass_) mass_ = m;
  return *mass_;
}

MassProperties mass_properties(const Body& body) {
  if (body.empty()) return MassProperties{};
  return body.shape()->measured_mass();
}

Frame face_frame(Vec3 n, Vec3 point_on_plane) {
  Frame best = base_frame(BasePlaneKind::XOY);
  double best_dot = -1.0;
  for (auto k : {BasePlaneKind::XOY, BasePlaneKind::XOZ, BasePlaneKind::YOZ}) {
    Frame f = base_frame(k);
    double d = std::fabs(dot(f.n, n));
    if (d > best_dot + 1e-12) {
      best_dot = d;
      best = f;
    }
  }
  Frame out;
  out.n = n;
  out.u = unit(best.u - dot(best.u, n) * n).value_or(best.v);
  out.v = cross(n, out.u);
  out.origin = dot(point_on_plane, n) * n;
  return out;
}

std::vector<int64_t> face_ids(const Body& body) {
  if (!body.shape()) return {};
  std::vector<int64_t> ids = body.shape()->face_ids;
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<int64_t> edge_ids(const Body& body) {
  if (!body.shape()) return {};
  std::vector<int64_t> ids = body.shape()->edge_ids;
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<FaceInfo> faces(const Body& body) {
  std::vector<FaceInfo> out;
  if (!body.shape() || body.shape()->shape.IsNull()) return out;
  const auto& s = *body.shape();
  s.describe_all_faces();
  for (size_t i : by_id(s.face_ids)) out.push_back(s.described_face(static_cast<int>(i)));
  return out;
}

std::optional<FaceInfo> face(const Body& body, int64_t id) {
  if (!body.shape() || body.shape()->shape.IsNull()) return std::nullopt;
  const auto& s = *body.shape();
  const int i = s.face_position(id);
  if (i < 0) return std::nullopt;
  return s.described_face(i);
}

std::vector<EdgeInfo> edges(const Body& body) {
  std::vector<EdgeInfo> out;
  if (!body.shape() || body.shape()->shape.IsNull()) return out;
  const auto& s = *body.shape();
  for (size_t i : by_id(s.edge_ids)) out.push_back(s.described_edge(static_cast<int>(i)));
  return out;
}

std::optional<EdgeInfo> edge(const Body& body, int64_t id) {
  if (!body.shape() || body.shape()->shape.IsNull()) return std::nullopt;
  const auto& s = *body.shape();
  const int i = s.edge_position(id);
  if (i < 0) return std::nullopt;
  return s.described_edge(i);
}

}  // namespace hostsim::geometry
