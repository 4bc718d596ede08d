// SPDX-License-Identifier: MIT
// Reading faces and edges of a part from the host.
//
// Every member is called on all the entities (or definitions) of a collection at once, sent to the host
// together (orvela._automation.invoke_together), so a collection costs a few round trips whatever its
// size; and only what a description needs is asked: a kind question only of the definitions no earlier
// one answered, a normal only of planar faces, a radius only of cylinders (and of circles and arcs only
// when the caller's request uses it).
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
#include <functional>

namespace orvela::topology {

namespace {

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

// The answers of (object, member, arguments) calls sent to the host together (a failed call's as its
// exception), in order.
py::list together(const py::list& calls) {
  if (calls.empty()) return py::list();
  // Kept for the process: a module-level object outlives nothing it needs.
  static py::handle invoke_together =
      py::object(py::module_::import("orvela._automation").attr("invoke_together")).release();
  return invoke_together(calls);
}

// Raises the exception an answer of together() is, if it is one.
void raise_if_failed(py::handle answer) {
  if (!PyExceptionInstance_Check(answer.ptr())) return;
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(answer.ptr())), answer.ptr());
  throw py::error_already_set();
}

// One member called on each of `objects` (none skipped), the calls sent to the host together. An
// object that lacks the member answers an empty handle; any other failure passes out, the first in
// order, as it would have from the call made alone.
std::vector<py::object> invoke_each(const std::vector<py::object>& objects, const char* name, py::tuple args = py::tuple()) {
  std::vector<py::object> out(objects.size());
  py::list calls;
  std::vector<size_t> at;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].is_none()) continue;
    calls.append(py::make_tuple(objects[i], name, args));
    at.push_back(i);
  }
  py::list answers = together(calls);
  for (size_t k = 0; k < at.size(); ++k) {
    py::object a = answers[k];
    if (PyErr_GivenExceptionMatches(a.ptr(), PyExc_AttributeError)) continue;
    raise_if_failed(a);
    out[at[k]] = std::move(a);
  }
  return out;
}

// The same for the objects at `positions` of `objects` only; the others answer an empty handle.
std::vector<py::object> invoke_some(const std::vector<py::object>& objects, const std::vector<size_t>& positions,
                                    const char* name, py::tuple args = py::tuple()) {
  std::vector<py::object> picked;
  for (size_t i : positions) picked.push_back(objects[i]);
  std::vector<py::object> answers = invoke_each(picked, name, args);
  std::vector<py::object> out(objects.size());
  for (size_t k = 0; k < positions.size(); ++k) out[positions[k]] = std::move(answers[k]);
  return out;
}

bool truth(const py::object& answer) { return answer && py::bool_(answer).cast<bool>(); }

std::vector<py::object> entities_of(py::handle session, py::handle part5, const char* kind) {
  std::vector<py::object> out;
  py::object collection = part5.attr("EntityCollection")(session.attr("c3d").attr(kind));
  if (collection.is_none()) return out;
  const py::ssize_t count = py::int_(collection.attr("GetCount")()).cast<py::ssize_t>();
  py::list calls;
  for (py::ssize_t i = 0; i < count; ++i) calls.append(py::make_tuple(collection, "GetByIndex", py::make_tuple(i)));
  for (py::handle a : together(calls)) {
    raise_if_failed(a);
    if (!a.is_none()) out.push_back(py::reinterpret_borrow<py::object>(a));
  }
  return out;
}

// The definitions of `entities`, position for position (GetDefinition, which every entity offers).
std::vector<py::object> definitions_of(const std::vector<py::object>& entities) {
  std::vector<py::object> defs = invoke_each(entities, "GetDefinition");
  for (size_t i = 0; i < defs.size(); ++i) {
    if (!defs[i]) throw py::attribute_error("GetDefinition");
  }
  return defs;
}

// The stable identifiers of the definitions at `positions` of `defs` (their `id`), each one's
// position where a definition lacks one; the others answer 0.
std::vector<int64_t> ids_of(const std::vector<py::object>& defs, const std::vector<size_t>& positions) {
  std::vector<py::object> ids = invoke_some(defs, positions, "Id");
  std::vector<int64_t> out(defs.size());
  for (size_t i : positions)
    out[i] = !ids[i] || ids[i].is_none() ? static_cast<int64_t>(i) : py::int_(ids[i]).cast<int64_t>();
  return out;
}

// Sorts `defs` by the first of the yes/no `questions` each answers yes to, asking each definition only
// until it does (a question the host does not offer answers no): the kind at each position, `other`
// where none did.
template <class Kind>
std::vector<Kind> kinds_of(const std::vector<py::object>& defs, const std::vector<std::pair<const char*, Kind>>& questions,
                           Kind other) {
  std::vector<Kind> kinds(defs.size(), other);
  std::vector<size_t> open;
  for (size_t i = 0; i < defs.size(); ++i) open.push_back(i);
  for (const auto& [question, kind] : questions) {
    if (open.empty()) break;
    std::vector<py::object> answers = invoke_some(defs, open, question);
    std::vector<size_t> still;
    for (size_t i : open) {
      if (truth(answers[i]))
        kinds[i] = kind;
      else
        still.push_back(i);
    }
    open = std::move(still);
  }
  return kinds;
}

std::vector<size_t> positions_where(size_t n, const std::function<bool(size_t)>& keep) {
  std::vector<size_t> out;
  for (size_t i = 0; i < n; ++i)
    if (keep(i)) out.push_back(i);
  return out;
}


// What every description of a face or an edge reads: the definitions, their kinds, and for those
// described in full (positions `full`, of a kind `wanted` takes, every kind when it is empty) the
// identifier, the measure (the area or length, asked of `measure`) and the centre.
template <class Kind>
struct CommonReading {
  std::vector<py::object> defs;
  std::vector<Kind> kinds;
  std::vector<size_t> full;
  std::vector<int64_t> ids;
  std::vector<double> measures;
  std::vector<Vec3> centres;

  // The positions described in full whose kind `keep` takes.
  std::vector<size_t> full_where(const std::function<bool(Kind)>& keep) const {
    std::vector<size_t> out;
    for (size_t i : full)
      if (keep(kinds[i])) out.push_back(i);
    return out;
  }
};

template <class Kind>
CommonReading<Kind> read_common(const std::vector<py::object>& entities,
                                const std::vector<std::pair<const char*, Kind>>& questions, Kind other,
                                const std::function<bool(Kind)>& wanted, const char* measure) {
  CommonReading<Kind> r;
  const size_t n = entities.size();
  r.defs = definitions_of(entities);
  r.kinds = kinds_of<Kind>(r.defs, questions, other);
  r.full = positions_where(n, [&](size_t i) { return !wanted || wanted(r.kinds[i]); });
  r.ids = ids_of(r.defs, r.full);
  std::vector<py::object> measures = invoke_some(r.defs, r.full, measure, py::make_tuple(0));
  std::vector<py::object> centres = invoke_some(r.defs, r.full, "GetCenter");
  r.measures.assign(n, 0.0);
  r.centres.assign(n, Vec3{});
  for (size_t i = 0; i < n; ++i) {
    if (measures[i]) r.measures[i] = number(measures[i]);
    if (centres[i]) r.centres[i] = flagged_vec3(centres[i]).value_or(Vec3{});
  }
  return r;
}

// The descriptions as far as `r` tells them: identifier, kind, measure (into `measure`) and centre.
template <class Info, class Kind>
std::vector<Info> infos_of(const CommonReading<Kind>& r, double Info::*measure) {
  std::vector<Info> out(r.kinds.size());
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].id = r.ids[i];
    out[i].kind = r.kinds[i];
    out[i].*measure = r.measures[i];
    out[i].center = r.centres[i];
  }
  return out;
}

// The descriptions of the faces `entities`, in full for those of a kind `wanted` takes; the others
// carry their kind alone.
std::vector<FaceInfo> describe_faces(const std::vector<py::object>& entities, const FaceKinds& wanted) {
  auto r = read_common<SurfaceKind>(
      entities,
      {{"IsPlanar", SurfaceKind::Planar}, {"IsCylinder", SurfaceKind::Cylindrical}, {"IsCone", SurfaceKind::Conical},
       {"IsSphere", SurfaceKind::Spherical}, {"IsTorus", SurfaceKind::Toroidal}},
      SurfaceKind::Other, wanted, "GetArea");
  std::vector<py::object> normals =
      invoke_some(r.defs, r.full_where([](SurfaceKind k) { return k == SurfaceKind::Planar; }), "GetNormal");
  std::vector<py::object> cylinders = invoke_some(
      r.defs, r.full_where([](SurfaceKind k) { return k == SurfaceKind::Cylindrical; }), "GetCylinderParam");
  std::vector<FaceInfo> faces = infos_of(r, &FaceInfo::area_mm2);
  for (size_t i = 0; i < faces.size(); ++i) {
    FaceInfo& f = faces[i];
    if (normals[i]) f.normal = unit(flagged_vec3(normals[i]));
    if (cylinders[i]) {
      py::sequence answer = py::reinterpret_borrow<py::sequence>(cylinders[i]);
      if (py::len(answer) >= 3 && py::bool_(answer[0]).cast<bool>()) f.radius = number(answer[2]);
    }
  }
  return faces;
}

// The same for edges; the radius of circles and arcs only `with_radius`.
std::vector<EdgeInfo> describe_edges(const std::vector<py::object>& entities, const EdgeKinds& wanted,
                                     bool with_radius) {
  auto r = read_common<CurveKind>(
      entities, {{"IsStraight", CurveKind::Line}, {"IsCircle", CurveKind::Circle}, {"IsArc", CurveKind::Arc}},
      CurveKind::Other, wanted, "GetLength");
  std::vector<py::object> directions =
      invoke_some(r.defs, r.full_where([](CurveKind k) { return k == CurveKind::Line; }), "GetDirection");
  std::vector<py::object> radii = invoke_some(
      r.defs,
      with_radius ? r.full_where([](CurveKind k) { return k == CurveKind::Circle || k == CurveKind::Arc; })
                  : std::vector<size_t>{},
      "GetRadius");
  std::vector<EdgeInfo> edges = infos_of(r, &EdgeInfo::length_mm);
  for (size_t i = 0; i < edges.size(); ++i) {
    EdgeInfo& e = edges[i];
    if (directions[i]) e.direction = unit(flagged_vec3(directions[i]));
    if (radii[i]) e.radius = number(radii[i]);
  }
  return edges;
}

}  // namespace

py::object resolve_part(py::handle session, py::handle part5) {
  if (!part5.is_none()) return py::reinterpret_borrow<py::object>(part5);
  return py::tuple(session.attr("get_top_part")())[2];
}

HostFaces read_faces(py::handle session, py::handle part5, const FaceKinds& wanted) {
  HostFaces out;
  out.entities = entities_of(session, part5, "o3d_face");
  out.infos = describe_faces(out.entities, wanted);
  out.complete = !wanted;
  return out;
}

HostEdges read_edges(py::handle session, py::handle part5, const EdgeNeeds& needs) {
  HostEdges out;
  out.entities = entities_of(session, part5, "o3d_edge");
  out.infos = describe_edges(out.entities, needs.kinds, needs.radius);
  out.complete = !needs.kinds;
  if (needs.seams) mark_edge_seams(session, part5, out);
  return out;
}

void mark_edge_seams(py::handle session, py::handle part5, HostEdges& edges) {
  // Seams are told by the cylindrical faces they lie on; a body without lines needs no faces read.
  const bool any_line = std::any_of(edges.infos.begin(), edges.infos.end(),
                                    [](const EdgeInfo& e) { return e.kind == CurveKind::Line; });
  if (any_line) mark_seams(edges.infos, read_faces(session, part5).infos);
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
