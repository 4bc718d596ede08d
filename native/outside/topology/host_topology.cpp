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
// the face's position in the collection). Telling the seams asks a face only GetCylinderParam, and of
// a cylinder its area and centre; a listing (read_listing) asks of the faces and edges it does not show
// only that.
#include "outside/topology/host_topology.h"

#include "tooling/py_attrs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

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

// Sorts the definitions at `among` (every position when none are named) by the first of the yes/no
// `questions` each answers yes to, asking each definition only until it does (a question the host does
// not offer answers no): the kind at each position, `other` where none did or none was asked.
template <class Kind>
std::vector<Kind> kinds_of(const std::vector<py::object>& defs, const std::vector<std::pair<const char*, Kind>>& questions,
                           Kind other, std::optional<std::vector<size_t>> among = std::nullopt) {
  std::vector<Kind> kinds(defs.size(), other);
  std::vector<size_t> open;
  if (among) {
    open = std::move(*among);
  } else {
    for (size_t i = 0; i < defs.size(); ++i) open.push_back(i);
  }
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

const std::vector<std::pair<const char*, SurfaceKind>> kSurfaceQuestions{
    {"IsPlanar", SurfaceKind::Planar}, {"IsCylinder", SurfaceKind::Cylindrical}, {"IsCone", SurfaceKind::Conical},
    {"IsSphere", SurfaceKind::Spherical}, {"IsTorus", SurfaceKind::Toroidal}};
const std::vector<std::pair<const char*, CurveKind>> kCurveQuestions{
    {"IsStraight", CurveKind::Line}, {"IsCircle", CurveKind::Circle}, {"IsArc", CurveKind::Arc}};

// What a description reads beyond the kinds, by position: the measure (area or length, asked of
// `measure`), the centre and the kind's own values of those at `full`, the identifier of those at
// `named`; the others keep their defaults.
struct Reading {
  std::vector<size_t> full;
  std::vector<size_t> named;
};

// The positions of `kinds` at `among` whose kind `keep` takes.
template <class Kind>
std::vector<size_t> where_kind(const std::vector<Kind>& kinds, const std::vector<size_t>& among,
                               const std::function<bool(Kind)>& keep) {
  std::vector<size_t> out;
  for (size_t i : among)
    if (keep(kinds[i])) out.push_back(i);
  return out;
}

// The descriptions as `reading` asks them of the definitions `defs` of known `kinds`: identifier,
// kind, measure (into `measure`) and centre.
template <class Info, class Kind>
std::vector<Info> describe_common(const std::vector<py::object>& defs, const std::vector<Kind>& kinds,
                                  const Reading& reading, const char* measure, double Info::*into) {
  const std::vector<int64_t> ids = ids_of(defs, reading.named);
  std::vector<py::object> measures = invoke_some(defs, reading.full, measure, py::make_tuple(0));
  std::vector<py::object> centres = invoke_some(defs, reading.full, "GetCenter");
  std::vector<Info> out(defs.size());
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].id = ids[i];
    out[i].kind = kinds[i];
    if (measures[i]) out[i].*into = number(measures[i]);
    if (centres[i]) out[i].center = flagged_vec3(centres[i]).value_or(Vec3{});
  }
  return out;
}

// The faces of definitions `defs` of known `kinds`, read as `reading` asks: a normal of the planar ones
// and the radius of the cylindrical ones among `full`.
std::vector<FaceInfo> describe_faces(const std::vector<py::object>& defs, const std::vector<SurfaceKind>& kinds,
                                     const Reading& reading) {
  std::vector<FaceInfo> faces = describe_common<FaceInfo>(defs, kinds, reading, "GetArea", &FaceInfo::area_mm2);
  std::vector<py::object> normals = invoke_some(
      defs, where_kind<SurfaceKind>(kinds, reading.full, [](SurfaceKind k) { return k == SurfaceKind::Planar; }),
      "GetNormal");
  std::vector<py::object> cylinders = invoke_some(
      defs, where_kind<SurfaceKind>(kinds, reading.full, [](SurfaceKind k) { return k == SurfaceKind::Cylindrical; }),
      "GetCylinderParam");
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

// The same for edges: a line's direction, and with `with_radius` the radius of circles and arcs.
std::vector<EdgeInfo> describe_edges(const std::vector<py::object>& defs, const std::vector<CurveKind>& kinds,
                                     const Reading& reading, bool with_radius) {
  std::vector<EdgeInfo> edges = describe_common<EdgeInfo>(defs, kinds, reading, "GetLength", &EdgeInfo::length_mm);
  std::vector<py::object> directions = invoke_some(
      defs, where_kind<CurveKind>(kinds, reading.full, [](CurveKind k) { return k == CurveKind::Line; }),
      "GetDirection");
  std::vector<py::object> radii = invoke_some(
      defs,
      with_radius ? where_kind<CurveKind>(kinds, reading.full,
                                          [](CurveKind k) { return k == CurveKind::Circle || k == CurveKind::Arc; })
                  : std::vector<size_t>{},
      "GetRadius");
  for (size_t i = 0; i < edges.size(); ++i) {
    EdgeInfo& e = edges[i];
    if (directions[i]) e.direction = unit(flagged_vec3(directions[i]));
    if (radii[i]) e.radius = number(radii[i]);
  }
  return edges;
}

// A whole reading: every kind asked, described in full (with the identifier) where `wanted` takes the
// kind, or everywhere when it is empty.
template <class Kind>
Reading full_where(const std::vector<Kind>& kinds, const std::function<bool(Kind)>& wanted) {
  Reading r;
  r.full = positions_where(kinds.size(), [&](size_t i) { return !wanted || wanted(kinds[i]); });
  r.named = r.full;
  return r;
}

// The faces a seam can lie on, for mark_seams: the cylindrical faces among `defs` with their radius,
// area and centre, every other face kept as of another kind; those at `known` are taken from `faces`,
// which has them described already. A face is asked its cylinder's measures straight away: the host
// answers them only for a cylinder (ok false for any other face), and mark_seams needs no more of a face
// than that it is a cylinder of some radius.
std::vector<FaceInfo> seam_faces(const std::vector<py::object>& defs, const std::vector<FaceInfo>& faces,
                                 const std::vector<size_t>& known) {
  std::vector<bool> is_known(defs.size(), false);
  for (size_t i : known) is_known[i] = true;
  const std::vector<size_t> rest = positions_where(defs.size(), [&](size_t i) { return !is_known[i]; });
  const std::vector<py::object> cylinders = invoke_some(defs, rest, "GetCylinderParam");
  std::vector<SurfaceKind> kinds(defs.size(), SurfaceKind::Other);
  std::vector<double> radii(defs.size(), 0.0);
  Reading reading;
  for (size_t i : rest) {
    if (!cylinders[i]) continue;
    py::sequence answer = py::reinterpret_borrow<py::sequence>(cylinders[i]);
    if (py::len(answer) < 3 || !py::bool_(answer[0]).cast<bool>()) continue;
    kinds[i] = SurfaceKind::Cylindrical;
    radii[i] = number(answer[2]);
    if (radii[i] > 0.0) reading.full.push_back(i);
  }
  std::vector<FaceInfo> out = describe_common<FaceInfo>(defs, kinds, reading, "GetArea", &FaceInfo::area_mm2);
  for (size_t i = 0; i < out.size(); ++i) out[i].radius = radii[i];
  for (size_t i : known) out[i] = faces[i];
  return out;
}

}  // namespace

py::object resolve_part(py::handle session, py::handle part5) {
  if (!part5.is_none()) return py::reinterpret_borrow<py::object>(part5);
  return py::tuple(session.attr("get_top_part")())[2];
}

HostFaces read_faces(py::handle session, py::handle part5, const FaceKinds& wanted) {
  HostFaces out;
  out.entities = entities_of(session, part5, "o3d_face");
  const std::vector<py::object> defs = definitions_of(out.entities);
  const auto kinds = kinds_of<SurfaceKind>(defs, kSurfaceQuestions, SurfaceKind::Other);
  out.infos = describe_faces(defs, kinds, full_where<SurfaceKind>(kinds, wanted));
  out.complete = !wanted;
  return out;
}

HostEdges read_edges(py::handle session, py::handle part5, const EdgeNeeds& needs) {
  HostEdges out;
  out.entities = entities_of(session, part5, "o3d_edge");
  const std::vector<py::object> defs = definitions_of(out.entities);
  const auto kinds = kinds_of<CurveKind>(defs, kCurveQuestions, CurveKind::Other);
  out.infos = describe_edges(defs, kinds, full_where<CurveKind>(kinds, needs.kinds), needs.radius);
  out.complete = !needs.kinds;
  if (needs.seams) mark_edge_seams(session, part5, out);
  return out;
}

void mark_edge_seams(py::handle session, py::handle part5, HostEdges& edges) {
  // Seams are told by the cylindrical faces they lie on; a body without lines needs no faces read.
  const bool any_line = std::any_of(edges.infos.begin(), edges.infos.end(),
                                    [](const EdgeInfo& e) { return e.kind == CurveKind::Line; });
  if (!any_line) return;
  const std::vector<py::object> faces = definitions_of(entities_of(session, part5, "o3d_face"));
  mark_seams(edges.infos, seam_faces(faces, {}, {}));
}

TopologyListing read_listing(py::handle session, py::handle part5, size_t faces_shown, size_t edges_shown) {
  TopologyListing out;
  // The edges: which are lines, and of the lines what tells a seam.
  const std::vector<py::object> edge_defs = definitions_of(entities_of(session, part5, "o3d_edge"));
  std::vector<CurveKind> edge_kinds =
      kinds_of<CurveKind>(edge_defs, {kCurveQuestions.front()}, CurveKind::Other);
  Reading lines;
  lines.full = where_kind<CurveKind>(edge_kinds, positions_where(edge_defs.size(), [](size_t) { return true; }),
                                     [](CurveKind k) { return k == CurveKind::Line; });
  std::vector<EdgeInfo> edges = describe_edges(edge_defs, edge_kinds, lines, false);

  // The faces: the first ones shown in full; the others, when some line may be a seam, only as far as
  // telling a seam needs.
  const std::vector<py::object> face_defs = definitions_of(entities_of(session, part5, "o3d_face"));
  out.faces_count = face_defs.size();
  std::vector<size_t> shown_faces = positions_where(std::min(faces_shown, face_defs.size()), [](size_t) { return true; });
  const auto face_kinds = kinds_of<SurfaceKind>(face_defs, kSurfaceQuestions, SurfaceKind::Other, shown_faces);
  Reading face_reading;
  face_reading.full = face_reading.named = shown_faces;
  std::vector<FaceInfo> faces = describe_faces(face_defs, face_kinds, face_reading);
  if (!lines.full.empty()) mark_seams(edges, seam_faces(face_defs, faces, shown_faces));
  for (size_t i : shown_faces) out.faces.push_back(faces[i]);

  // The edges shown: the first ones but the seams, in full.
  std::vector<size_t> shown_edges;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].seam) continue;
    ++out.edges_count;
    if (shown_edges.size() < edges_shown) shown_edges.push_back(i);
  }
  const std::vector<size_t> curves =
      where_kind<CurveKind>(edge_kinds, shown_edges, [](CurveKind k) { return k != CurveKind::Line; });
  const auto curve_kinds = kinds_of<CurveKind>(
      edge_defs, std::vector<std::pair<const char*, CurveKind>>(kCurveQuestions.begin() + 1, kCurveQuestions.end()),
      CurveKind::Other, curves);
  for (size_t i : curves) edge_kinds[i] = curve_kinds[i];
  Reading edge_reading;
  edge_reading.full = curves;
  edge_reading.named = shown_edges;
  const std::vector<EdgeInfo> described = describe_edges(edge_defs, edge_kinds, edge_reading, false);
  for (size_t i : shown_edges) {
    EdgeInfo e = edges[i].kind == CurveKind::Line ? edges[i] : described[i];
    e.id = described[i].id;
    out.edges.push_back(e);
  }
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
