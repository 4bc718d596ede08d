// SPDX-License-Identifier: MIT
// Module orvela.topology (stand-in of the package's outside module): faces and edges of the active part
// with stable identifiers, tags and selection, for the tools that place sketches and planes on faces,
// build axes of cylindrical faces, and pick edges for fillets and chamfers. Every function answers a list
// of (host entity, information dictionary) pairs; the select functions raise ValueError when nothing
// matches, naming what is available. The seam of a cylinder is no edge of the body's shape (it bounds
// nothing and cannot be rounded), so neither the edge listing nor the edge selection offers it.
#include <pybind11/pybind11.h>

#include <cmath>
#include <string>

#include "common/pycompat.h"
#include "tooling/py_errors.h"
#include "tooling/pytool.h"
#include "outside/topology/host_topology.h"
#include "outside/topology/selection.h"

namespace py = pybind11;
using namespace orvela;
using namespace orvela::topology;

namespace {

// A word argument: none, or a text.
std::optional<std::string> word_arg(py::handle v, const char* param) {
  if (v.is_none()) return std::nullopt;
  if (!PyUnicode_Check(v.ptr())) throw py::type_error(std::string(param) + " должен быть строкой или None.");
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(v.ptr(), &size)) return std::string(utf8, size);
  // Only a lone surrogate keeps a text from UTF-8: say which argument holds it, as the tools do.
  PyErr_Clear();
  const Py_ssize_t length = PyUnicode_GET_LENGTH(v.ptr());
  Py_ssize_t at = 0;
  while (at < length && !Py_UNICODE_IS_SURROGATE(PyUnicode_READ_CHAR(v.ptr(), at))) ++at;
  throw py::value_error(pytool::lone_surrogate_message(param, at, at < length ? PyUnicode_READ_CHAR(v.ptr(), at) : 0));
}

// repr(v) as a message quotes it: shortened, so a long argument never makes a long message.
std::string repr_text(py::handle v) { return orvela::shorten_for_message(py::repr(v).cast<std::string>()); }

// An identifier list argument: none, or an iterable of integers (numeric text and whole floats are
// accepted). A fractional number is refused rather than cut down to the id of another face or edge.
std::optional<std::vector<int64_t>> ids_arg(py::handle v, const char* param) {
  if (v.is_none()) return std::nullopt;
  std::vector<int64_t> ids;
  for (py::handle item : v) {
    const bool fractional = PyFloat_Check(item.ptr()) && std::trunc(PyFloat_AS_DOUBLE(item.ptr())) !=
                                                             PyFloat_AS_DOUBLE(item.ptr());
    PyObject* i = fractional ? nullptr : PyNumber_Long(item.ptr());
    if (!i) {
      PyErr_Clear();
      throw py::value_error(std::string(param) + ": идентификатор " + repr_text(item) +
                            " не является целым числом.");
    }
    ids.push_back(py::reinterpret_steal<py::int_>(i).cast<int64_t>());
  }
  return ids;
}

// A radius argument, mm: none when it tests false; a positive number otherwise.
std::optional<double> radius_arg(py::handle v) {
  if (v.is_none()) return std::nullopt;
  PyObject* f = PyNumber_Float(v.ptr());
  if (!f) {
    PyErr_Clear();
    throw py::value_error("radius должен быть числом (мм) или None, получено " + repr_text(v) + ".");
  }
  const double r = py::reinterpret_steal<py::float_>(f).cast<double>();
  if (r == 0.0) return std::nullopt;
  if (!(r > 0.0) || !std::isfinite(r)) {
    throw py::value_error("radius должен быть > 0, получено " + repr_text(v) + ".");
  }
  return r;
}

// A point argument [x, y, z], mm: none when it is None or empty.
std::optional<Vec3> point_arg(py::handle v) {
  if (v.is_none()) return std::nullopt;
  auto refuse = [&] {
    return py::value_error("nearest_to должен быть точкой [x, y, z] в мм, получено " + repr_text(v) +
                           ".");
  };
  if (PyUnicode_Check(v.ptr()) || !PySequence_Check(v.ptr())) throw refuse();
  py::sequence seq = py::reinterpret_borrow<py::sequence>(v);
  if (py::len(seq) == 0) return std::nullopt;
  if (py::len(seq) != 3) throw refuse();
  Vec3 p{};
  double* coordinates[] = {&p.x, &p.y, &p.z};
  for (size_t i = 0; i < 3; ++i) {
    PyObject* f = PyNumber_Float(py::object(seq[i]).ptr());
    if (!f) {
      PyErr_Clear();
      throw refuse();
    }
    *coordinates[i] = py::reinterpret_steal<py::float_>(f).cast<double>();
    if (!std::isfinite(*coordinates[i])) throw refuse();
  }
  return p;
}

std::optional<SurfaceKind> surface_kind_arg(py::handle v) {
  auto w = word_arg(v, "surface_type");
  if (!w) return std::nullopt;
  auto k = surface_kind_of(*w);
  if (!k) {
    throw py::value_error("Неизвестный тип поверхности '" + orvela::shorten_for_message(*w) +
                          "'. Допустимые: planar, cylindrical, conical, spherical, toroidal, other.");
  }
  return k;
}

std::optional<CurveKind> curve_kind_arg(py::handle v) {
  auto w = word_arg(v, "curve_type");
  if (!w) return std::nullopt;
  auto k = curve_kind_of(*w);
  if (!k) throw py::value_error("Неизвестный тип ребра '" + orvela::shorten_for_message(*w) + "'. Допустимые: line, circle, arc, other.");
  return k;
}

std::string id_list(const std::vector<int64_t>& ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

// The kinds of face a request can pick (none narrowed: every kind).
FaceKinds face_kinds_for(const FaceRequest& request) {
  if (request.kind) return [k = *request.kind](SurfaceKind s) { return s == k; };
  const auto selector = request.selector;
  if (request.radius || selector == FaceSelectorKind::SmallestCylinder || selector == FaceSelectorKind::LargestCylinder)
    return [](SurfaceKind s) { return s == SurfaceKind::Cylindrical; };
  // A side is told by a normal, which only planar faces have.
  if (selector && *selector != FaceSelectorKind::All && *selector != FaceSelectorKind::Largest &&
      *selector != FaceSelectorKind::Smallest)
    return [](SurfaceKind s) { return s == SurfaceKind::Planar; };
  return {};
}

// The kinds of edge a request can pick.
EdgeKinds edge_kinds_for(const EdgeRequest& request) {
  if (request.kind) return [k = *request.kind](CurveKind c) { return c == k; };
  if (request.radius || request.selector == EdgeSelectorKind::Circular)
    return [](CurveKind c) { return c == CurveKind::Circle || c == CurveKind::Arc; };
  if (request.selector == EdgeSelectorKind::Vertical || request.selector == EdgeSelectorKind::Horizontal)
    return [](CurveKind c) { return c == CurveKind::Line; };
  return {};
}

py::list face_pairs(const HostFaces& faces, const std::vector<size_t>& picked) {
  py::list out;
  for (size_t i : picked) out.append(py::make_tuple(faces.entities[i], face_info_dict(faces.infos[i])));
  return out;
}

py::list edge_pairs(const HostEdges& edges, const std::vector<size_t>& picked) {
  py::list out;
  for (size_t i : picked) out.append(py::make_tuple(edges.entities[i], edge_info_dict(edges.infos[i])));
  return out;
}

// The declarations of the module's functions stand beside them. Their signatures have always been
// published by name and default alone; the declared types make the input schemas.
const ToolDecl kResolvePartDecl{"resolve_part",
                                {{"session", "KompasSession"}, {"part5", "Any", nullptr}},
                                "Any",
                                "Деталь для чтения топологии: part5 или главный компонент активного 3D-документа.",
                                AnnotationKind::Omitted};

const ToolDecl kCollectFacesDecl{
    "collect_faces",
    {{"session", "KompasSession"}, {"part5", "Any", nullptr}, {"surface_type", "Optional[str]", nullptr}},
    "list[tuple[Any, dict[str, Any]]]",
    "Все грани детали (или грани одного типа поверхности) как список пар (грань, сведения).",
    AnnotationKind::Omitted};

py::list collect_faces(py::object session, py::object part5, py::object surface_type) {
  auto kind = surface_kind_arg(surface_type);
  FaceRequest request;
  request.kind = kind;
  HostFaces faces = read_faces(session, resolve_part(session, part5), face_kinds_for(request));
  return face_pairs(faces, select_faces(faces.infos, request));
}

const ToolDecl kSelectFacesDecl{
    "select_faces",
    {{"session", "KompasSession"},
     {"part5", "Any", nullptr},
     {"face_ids", "Optional[list[int]]", nullptr},
     {"selector", "Optional[str]", nullptr},
     {"radius", "Optional[float]", nullptr},
     {"surface_type", "Optional[str]", nullptr}},
    "list[tuple[Any, dict[str, Any]]]",
    "Грани по идентификаторам, селектору (top, bottom, ..., largest, smallest_cylinder), радиусу "
    "цилиндра (мм) и типу поверхности; ValueError, если подходящих нет.",
    AnnotationKind::Omitted};

py::list select_faces_py(py::object session, py::object part5, py::object face_ids, py::object selector,
                         py::object radius, py::object surface_type) {
  FaceRequest request;
  request.ids = ids_arg(face_ids, "face_ids");
  request.radius = radius_arg(radius);
  request.kind = surface_kind_arg(surface_type);
  if (auto w = word_arg(selector, "selector")) {
    request.selector = face_selector_of(*w);
    if (!request.selector) {
      throw py::value_error("Неизвестный селектор граней '" + orvela::shorten_for_message(*w) + "'. Допустимые: " + face_selector_words() + ".");
    }
  }
  py::object part = resolve_part(session, part5);
  HostFaces faces = read_faces(session, part, face_kinds_for(request));
  auto picked = select_faces(faces.infos, request);
  if (picked.empty()) {
    if (!faces.complete) faces = read_faces(session, part);  // the message names every face
    std::vector<int64_t> available;
    for (const auto& f : faces.infos) available.push_back(f.id);
    throw py::value_error("Подходящие грани не найдены (face_ids=" + repr_text(face_ids) + ", selector=" + repr_text(selector) +
                          ", radius=" + repr_text(radius) + ", surface_type=" + repr_text(surface_type) +
                          "). Грани детали: " + id_list(available) + ".");
  }
  return face_pairs(faces, picked);
}

const ToolDecl kCollectEdgesDecl{
    "collect_edges",
    {{"session", "KompasSession"}, {"part5", "Any", nullptr}, {"curve_type", "Optional[str]", nullptr}},
    "list[tuple[Any, dict[str, Any]]]",
    "Все рёбра детали (или рёбра одного типа кривой) как список пар (ребро, сведения).",
    AnnotationKind::Omitted};

// Whether a request can pick a line: only then must the seams, lines that bound nothing, be told.
bool may_pick_lines(const EdgeRequest& request) {
  if (request.kind && *request.kind != CurveKind::Line) return false;
  if (request.radius) return false;  // only circles and arcs have one
  return request.selector != EdgeSelectorKind::Circular;
}

py::list collect_edges(py::object session, py::object part5, py::object curve_type) {
  auto kind = curve_kind_arg(curve_type);
  EdgeRequest request;
  request.kind = kind;
  HostEdges edges = read_edges(session, resolve_part(session, part5),
                               {may_pick_lines(request), false, edge_kinds_for(request)});
  return edge_pairs(edges, select_edges(edges.infos, request));
}

const ToolDecl kSelectEdgesDecl{
    "select_edges",
    {{"session", "KompasSession"},
     {"part5", "Any", nullptr},
     {"edge_ids", "Optional[list[int]]", nullptr},
     {"selector", "Optional[str]", nullptr},
     {"nearest_to", "Optional[list[float]]", nullptr},
     {"radius", "Optional[float]", nullptr},
     {"curve_type", "Optional[str]", nullptr}},
    "list[tuple[Any, dict[str, Any]]]",
    "Рёбра по идентификаторам, селектору (top, bottom, vertical, ..., all_edges), радиусу окружности (мм), "
    "типу кривой и ближайшее к точке nearest_to [x, y, z] (мм); ValueError, если подходящих нет.",
    AnnotationKind::Omitted};

py::list select_edges_py(py::object session, py::object part5, py::object edge_ids, py::object selector,
                         py::object nearest_to, py::object radius, py::object curve_type) {
  EdgeRequest request;
  request.ids = ids_arg(edge_ids, "edge_ids");
  request.nearest_to = point_arg(nearest_to);
  request.radius = radius_arg(radius);
  request.kind = curve_kind_arg(curve_type);
  if (auto w = word_arg(selector, "selector")) {
    request.selector = edge_selector_of(*w);
    if (!request.selector) {
      throw py::value_error("Неизвестный селектор рёбер '" + *w + "'. Допустимые: " + edge_selector_words() + ".");
    }
  }
  py::object part = resolve_part(session, part5);
  const bool seams = may_pick_lines(request);
  HostEdges edges = read_edges(session, part, {seams, request.radius || request.nearest_to, edge_kinds_for(request)});
  auto picked = select_edges(edges.infos, request);
  if (picked.empty()) {
    // The message names every edge but the seams.
    if (!edges.complete)
      edges = read_edges(session, part, {true, false, {}});
    else if (!seams)
      mark_edge_seams(session, part, edges);
    std::vector<int64_t> available;
    for (const auto& e : edges.infos)
      if (!e.seam) available.push_back(e.id);  // a seam is never offered
    throw py::value_error("Подходящие рёбра не найдены (edge_ids=" + repr_text(edge_ids) + ", selector=" + repr_text(selector) +
                          ", nearest_to=" + repr_text(nearest_to) + ", radius=" + repr_text(radius) +
                          ", curve_type=" + repr_text(curve_type) + "). Рёбра детали: " + id_list(available) + ".");
  }
  return edge_pairs(edges, picked);
}

}  // namespace

PYBIND11_MODULE(topology, m) {
  orvela::pytool::register_error_map();
  m.doc() = "Топология детали: грани и рёбра активной детали КОМПАС-3D с устойчивыми идентификаторами, тегами и "
            "выбором по идентификатору, типу и селектору.";
  pytool::ToolModule tools(m);
  tools.define(kResolvePartDecl, [](py::object session, py::object part5) { return resolve_part(session, part5); });
  tools.define(kCollectFacesDecl, collect_faces);
  tools.define(kSelectFacesDecl, select_faces_py);
  tools.define(kCollectEdgesDecl, collect_edges);
  tools.define(kSelectEdgesDecl, select_edges_py);
}
