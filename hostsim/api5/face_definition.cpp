// SPDX-License-Identifier: MIT
// The definitions of the body's faces and edges: ksFaceDefinition and ksEdgeDefinition. Besides the
// host's usual questions (what surface, what area) they give each face's and edge's stable `id`
// (geometry/body.h) and its place in the world, which is what the part's face and edge selection
// works from. Answers that the host's API gives through output parameters come as one array: the
// success flag first, then the values.
#include "api5/entity.h"
#include "geometry/measure.h"
#include "model/part_model.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using geometry::SurfaceKind;
using server::Call;
using server::Value;
using server::ValueArray;

// Answers questions about single faces and edges of a part's body, with one C++ class behind both
// interfaces. An object holds only its entity; each geometric query takes the id from the entity's
// key and looks it up in the part's current result, so no geometry is stored here that could go
// stale. The handlers then pack the found values, putting a success flag first where a point or
// several values are returned. The kind in the entity's key decides which of the two interfaces a
// client sees.
const InterfaceDef& face_definition_interface();  // ksFaceDefinition
// Both functions are declared ahead because FaceDefinition::interfaces() calls them, while their
// bodies need the complete class.
const InterfaceDef& edge_definition_interface();  // ksEdgeDefinition

// Serves edges as well as faces, despite its name. It shares ownership of the entity, so the
// entity lives at least as long as its definition.
class FaceDefinition : public HostObject {
 public:
  explicit FaceDefinition(std::shared_ptr<EntityObject> entity) : entity_(std::move(entity)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    // The lists are static because the method returns a reference, which must outlive the call;
    // all objects of this class share them.
    static const std::vector<const InterfaceDef*> face{&face_definition_interface()};
    static const std::vector<const InterfaceDef*> edge{&edge_definition_interface()};
    // Only the Edge kind selects the edge interface; any other kind is treated as a face.
    return entity_->key().kind == EntityKey::Kind::Edge ? edge : face;
  }
  bool disconnected() const override { return entity_->disconnected(); }
  int64_t id() const { return entity_->key().id; }
  // An id that is absent from the current result gives a default FaceInfo instead of an error, so
  // handlers can read its fields without a check. Each call repeats the lookup, which is why
  // handlers that need several fields keep the result in a local variable.
  geometry::FaceInfo face() const { return geometry::face(entity_->part().result(), id()).value_or(geometry::FaceInfo{}); }
  // Same rule for edges. Neither lookup checks the entity's kind: the face interface must call
  // face() and the edge interface edge(), or an id would be searched for among the wrong elements.
  geometry::EdgeInfo edge() const { return geometry::edge(entity_->part().result(), id()).value_or(geometry::EdgeInfo{}); }
  EntityObject& entity() const { return *entity_; }

 private:
  std::shared_ptr<EntityObject> entity_;
};

Value point(bool ok, geometry::Vec3 p) { return Value(ValueArray{Value(ok), Value(p.x), Value(p.y), Value(p.z)}); }

// The surface kind is a template argument, so each instantiation is a plain function with the
// handler signature and can be registered directly, as in is_kind<SurfaceKind::Planar>.
template <SurfaceKind K>
Value is_kind(FaceDefinition& o, Call&) {
  return Value(o.face().kind == K);
}

// The definition is built by the lambda on the first call and then kept in a static, so the
// returned reference stays valid and later calls cost no rebuilding.
const InterfaceDef& face_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksFaceDefinition", "Параметры грани тела.");
    server::InterfaceBuilder<FaceDefinition> b(d);
    b.method("GetArea", {"bitVector"}, "Площадь грани, мм².", [](FaceDefinition& o, Call&) { return Value(o.face().area); });
    b.method("GetCenter", {}, "[ok, x, y, z]: центр площади грани, мм.",
             [](FaceDefinition& o, Call&) { return point(true, o.face().centre); });
    b.method("GetCylinderParam", {},
             "[ok, h, r]: высота и радиус цилиндрической грани, мм; ok = False для грани другого вида.",
             [](FaceDefinition& o, Call&) {
               auto f = o.face();
               // Height and radius are passed on only for a cylinder. A planar face gives [False,
               // 0, 0], and a radius that belongs to another surface kind is not mistaken for a
               // cylinder's.
               bool ok = f.kind == SurfaceKind::Cylindrical;
               return Value(ValueArray{Value(ok), Value(ok ? f.height : 0.0), Value(ok ? f.radius : 0.0)});
             });
    b.method("GetNormal", {}, "[ok, x, y, z]: единичная нормаль плоской грани, направленная из материала.",
             [](FaceDefinition& o, Call&) {
               auto f = o.face();
               // The flag and the vector come from the same optional, so a face without a single
               // normal answers False with a default vector.
               return point(f.normal.has_value(), f.normal.value_or(geometry::Vec3{}));
             });
    b.method("GetOwnerEntity", {}, "Операция, которая построила грань.",
             [](FaceDefinition& o, Call& c) {
               // A creator id of 0 means that no feature is known for the face; it must be caught
               // before a key is built from it.
               uint64_t owner = o.entity().part().face_creator(o.id());
               if (owner == 0) return c.ref(nullptr);
               return c.ref(entity_object(o.entity().doc(), {EntityKey::Kind::Feature, 0, static_cast<int64_t>(owner)}));
             },
             "ksEntity");
    b.getter("id", "Номер грани: не меняется, пока не меняется история модели до неё.",
             [](FaceDefinition& o, Call&) { return Value(o.id()); });
    b.method("IsCone", {}, "Грань коническая.", is_kind<SurfaceKind::Conical>);
    b.method("IsCylinder", {}, "Грань цилиндрическая.", is_kind<SurfaceKind::Cylindrical>);
    b.method("IsPlanar", {}, "Грань плоская.", is_kind<SurfaceKind::Planar>);
    b.method("IsSphere", {}, "Грань сферическая.", is_kind<SurfaceKind::Spherical>);
    b.method("IsTorus", {}, "Грань тороидальная.", is_kind<SurfaceKind::Toroidal>);
    return d;
  }();
  return def;
}

// Bound to FaceDefinition too, but every geometric handler here goes through edge().
const InterfaceDef& edge_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksEdgeDefinition", "Параметры ребра тела.");
    server::InterfaceBuilder<FaceDefinition> b(d);
    b.method("GetCenter", {}, "[ok, x, y, z]: середина прямого ребра, центр окружности или дуги, мм.",
             [](FaceDefinition& o, Call&) { return point(true, o.edge().centre); });
    b.method("GetDirection", {}, "[ok, x, y, z]: единичное направление прямого ребра от начала к концу.",
             [](FaceDefinition& o, Call&) {
               auto e = o.edge();
               // An edge without a stored direction answers False and a default vector, like
               // GetNormal for faces.
               return point(e.direction.has_value(), e.direction.value_or(geometry::Vec3{}));
             });
    b.method("GetLength", {"bitVector"}, "Длина ребра, мм.", [](FaceDefinition& o, Call&) { return Value(o.edge().length); });
    // No kind test is made here: the radius is returned as EdgeInfo holds it, so the zero for
    // other edges has to come from the geometry side.
    b.method("GetRadius", {}, "Радиус окружности или дуги, мм; 0 для ребра другого вида.",
             [](FaceDefinition& o, Call&) { return Value(o.edge().radius); });
    b.getter("id", "Номер ребра: не меняется, пока не меняется история модели до него.",
             [](FaceDefinition& o, Call&) { return Value(o.id()); });
    // The kind is a single value, so at most one of IsArc, IsCircle and IsStraight is true: a full
    // circle is not also an arc.
    b.method("IsArc", {}, "Ребро — дуга окружности.",
             [](FaceDefinition& o, Call&) { return Value(o.edge().kind == geometry::CurveKind::Arc); });
    b.method("IsCircle", {}, "Ребро — полная окружность.",
             [](FaceDefinition& o, Call&) { return Value(o.edge().kind == geometry::CurveKind::Circle); });
    b.method("IsStraight", {}, "Ребро прямое.",
             [](FaceDefinition& o, Call&) { return Value(o.edge().kind == geometry::CurveKind::Line); });
    return d;
  }();
  return def;
}

// The registrations receive the function's address, not the finished definition, so the definition
// need not exist yet when these constants are constructed.
const server::InterfaceRegistration kFaceInterface(server::Api::Api5, &face_definition_interface);
const server::InterfaceRegistration kEdgeInterface(server::Api::Api5, &edge_definition_interface);

}  // namespace

// One entry point for both kinds; the caller passes the entity, and interfaces() later sorts faces
// from edges by its key.
std::shared_ptr<HostObject> face_definition_object(const std::shared_ptr<EntityObject>& entity) {
  return cached_definition<FaceDefinition>(entity);
}

}  // namespace hostsim::api5
