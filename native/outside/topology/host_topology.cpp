// SPDX-License-Identifier: MIT
// Reading faces and edges of a part from the host.
//
// What is read, per face entity of EntityCollection(o3d_face): its definition (ksFaceDefinition), whose
// `id` is the host's stable face number and which tells the kind of surface (IsPlanar, IsCylinder,
// IsCone, IsSphere, IsTorus), the area (GetArea), the centre of the area (GetCenter) and, for a planar
// face, the outward normal (GetNormal), for a cylindrical face its radius (GetCylinderParam, answered as
// [ok, height, radius]). Edges likewise from EntityCollection(o3d_edge) and ksEdgeDefinition: `id`,
// IsStraight / IsCircle / IsArc, GetLength, GetCenter, a line's GetDirection and a circle's GetRadius.
// Points and vectors come as [ok, x, y, z], as the host returns output parameters. A member the host
// does not offer leaves its part of the description at its default (an identifier then falls back to
// the face's position in the collection).
#include "outside/topology/host_topology.h"

#include "tooling/py_attrs.h"

#include <algorithm>
#include <cmath>

namespace orvela::topology {

namespace {

// A member the host may not offer: its value, or none when the object lacks it.
py::object member_or_none(py::handle obj, const char* name) { return pytool::attr_or(obj, name, py::none()); }

// A yes/no question the host may not offer: false when missing.
bool ask(py::handle obj, const char* method) {
  py::object m = member_or_none(obj, method);
  return !m.is_none() && py::bool_(m()).cast<bool>();
}

double number(py::handle v) {
  const double d = PyFloat_AsDouble(v.ptr());
  if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return d;
}

// A point or vector the host answers as [ok, x, y, z] (its output parameters after the success flag);
// nullopt when ok is false.
std::optional<Vec3> flagged_vec3(py::handle answer) {
  py::sequence s = py::reinterpret_borrow<py::sequence>(answer);
  if (py::len(s) < 4 || !py::bool_(s[0]).cast<bool>()) return std::nullopt;
  return Vec3{number(s[1]), number(s[2]), number(s[3])};
}

std::optional<Vec3> unit(const std::optional<Vec3>& v) {
  if (!v) return std::nullopt;
  const double n = norm(*v);
  if (!(n > 0.0)) return std::nullopt;
  // + 0.0 turns a negative zero into zero, so an axis-aligned normal reads [0.0, 0.0, 1.0].
  return Vec3{v->x / n + 0.0, v->y / n + 0.0, v->z / n + 0.0};
}

py::list py_vec(const Vec3& v) {
  py::list out;
  for (double d : {v.x, v.y, v.z}) out.append(py::float_(d));
  return out;
}

py::object py_opt_vec(const std::optional<Vec3>& v) {
  return v ? py::object(py_vec(*v)) : py::object(py::none());
}

template <class Strings>
py::list py_strings(const Strings& items) {
  py::list out;
  for (const auto& s : items) out.append(py::str(s));
  return out;
}

std::vector<py::object> entities_of(py::handle session, py::handle part5, const char* kind) {
  std::vector<py::object> out;
  py::object collection = part5.attr("EntityCollection")(session.attr("c3d").attr(kind));
  if (collection.is_none()) return out;
  const py::ssize_t count = py::int_(collection.attr("GetCount")()).cast<py::ssize_t>();
  for (py::ssize_t i = 0; i < count; ++i) {
    py::object e = collection.attr("GetByIndex")(i);
    if (!e.is_none()) out.push_back(e);
  }
  return out;
}

FaceInfo describe_face(py::handle entity, int64_t position) {
  FaceInfo f;
  py::object d = entity.attr("GetDefinition")();
  py::object id = member_or_none(d, "Id");
  f.id = id.is_none() ? position : py::int_(id).cast<int64_t>();
  if (ask(d, "IsPlanar")) f.kind = SurfaceKind::Planar;
  else if (ask(d, "IsCylinder")) f.kind = SurfaceKind::Cylindrical;
  else if (ask(d, "IsCone")) f.kind = SurfaceKind::Conical;
  else if (ask(d, "IsSphere")) f.kind = SurfaceKind::Spherical;
  else if (ask(d, "IsTorus")) f.kind = SurfaceKind::Toroidal;
  py::object area = member_or_none(d, "GetArea");
  if (!area.is_none()) f.area_mm2 = number(area(0));
  py::object centre = member_or_none(d, "GetCenter");
  if (!centre.is_none()) f.center = flagged_vec3(centre()).value_or(Vec3{});
  if (f.kind == SurfaceKind::Planar) {
    py::object normal = member_or_none(d, "GetNormal");
    if (!normal.is_none()) f.normal = unit(flagged_vec3(normal()));
  }
  if (f.kind == SurfaceKind::Cylindrical) {
    py::object param = member_or_none(d, "GetCylinderParam");
    if (!param.is_none()) {
      py::sequence answer = py::reinterpret_borrow<py::sequence>(param());
      if (py::len(answer) >= 3 && py::bool_(answer[0]).cast<bool>()) f.radius = number(answer[2]);
    }
  }
  return f;
}

EdgeInfo describe_edge(py::handle entity, int64_t position) {
  EdgeInfo e;
  py::object d = entity.attr("GetDefinition")();
  py::object id = member_or_none(d, "Id");
  e.id = id.is_none() ? position : py::int_(id).cast<int64_t>();
  if (ask(d, "IsStraight")) e.kind = CurveKind::Line;
  else if (ask(d, "IsCircle")) e.kind = CurveKind::Circle;
  else if (ask(d, "IsArc")) e.kind = CurveKind::Arc;
  py::object length = member_or_none(d, "GetLength");
  if (!length.is_none()) e.length_mm = number(length(0));
  py::object centre = member_or_none(d, "GetCenter");
  if (!centre.is_none()) e.center = flagged_vec3(centre()).value_or(Vec3{});
  if (e.kind == CurveKind::Line) {
    py::object direction = member_or_none(d, "GetDirection");
    if (!direction.is_none()) e.direction = unit(flagged_vec3(direction()));
  }
  if (e.kind == CurveKind::Circle || e.kind == CurveKind::Arc) {
    py::object radius = member_or_none(d, "GetRadius");
    if (!radius.is_none()) e.radius = number(radius());
  }
  return e;
}

}  // namespace

py::object resolve_part(py::handle session, py::handle part5) {
  if (!part5.is_none()) return py::reinterpret_borrow<py::object>(part5);
  return py::tuple(session.attr("get_top_part")())[2];
}

HostFaces read_faces(py::handle session, py::handle part5) {
  HostFaces out;
  out.entities = entities_of(session, part5, "o3d_face");
  for (size_t i = 0; i < out.entities.size(); ++i) {
    out.infos.push_back(describe_face(out.entities[i], static_cast<int64_t>(i)));
  }
  return out;
}

HostEdges read_edges(py::handle session, py::handle part5) {
  HostEdges out;
  out.entities = entities_of(session, part5, "o3d_edge");
  for (size_t i = 0; i < out.entities.size(); ++i) {
    out.infos.push_back(describe_edge(out.entities[i], static_cast<int64_t>(i)));
  }
  // Seams are told by the cylindrical faces they lie on; a body without lines needs no faces read.
  const bool any_line = std::any_of(out.infos.begin(), out.infos.end(),
                                    [](const EdgeInfo& e) { return e.kind == CurveKind::Line; });
  if (any_line) mark_seams(out.infos, read_faces(session, part5).infos);
  return out;
}

py::dict face_info_dict(const FaceInfo& face) {
  py::dict d;
  d["face_id"] = face.id;
  d["surface_type"] = surface_kind_word(face.kind);
  d["area_mm2"] = face.area_mm2;
  d["center"] = py_vec(face.center);
  d["normal"] = py_opt_vec(face.normal);
  d["tags"] = py_strings(face_tags(face));
  if (face.kind == SurfaceKind::Cylindrical && face.radius > 0.0) d["diameter"] = 2.0 * face.radius;
  return d;
}

py::dict edge_info_dict(const EdgeInfo& edge) {
  py::dict d;
  d["edge_id"] = edge.id;
  d["curve_type"] = curve_kind_word(edge.kind);
  d["length_mm"] = edge.length_mm;
  d["center"] = py_vec(edge.center);
  d["direction"] = py_opt_vec(edge.direction);
  d["tags"] = py_strings(edge_tags(edge));
  return d;
}

}  // namespace orvela::topology
