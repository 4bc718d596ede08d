// SPDX-License-Identifier: MIT
// ksEntity, the API5 object of one thing in a part's model: a base plane or axis of the origin, a
// feature of the history, a face or an edge of the body, or a feature made by NewEntity and not yet
// created. Private to api5/: the definitions and the part reach entities through it.
//
// Life of a new entity: NewEntity() makes it pending, holding its feature with an empty definition;
// GetDefinition() fills that definition; Create() builds the feature at the end of the history and the
// entity becomes the feature's own entity (a refused Create() leaves it pending, to be filled and
// created again). A created feature's definition stays editable: each change marks the feature
// changed, and the next rebuild or reading of the model regenerates from it.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

#include "model/document.h"
#include "model/references.h"
#include "dispatch/interface_registry.h"
#include "dispatch/dispatch.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {

using server::HostObject;
using server::InterfaceDef;

struct EntityKey {
  enum class Kind { Pending, BasePlane, BaseAxis, Feature, Face, Edge };
  Kind kind = Kind::Pending;
  int base = 0;     // BasePlane: geometry::BasePlaneKind; BaseAxis: geometry::BaseAxisKind
  int64_t id = 0;   // Feature: the feature id; Face, Edge: the face or edge id
  auto operator<=>(const EntityKey&) const = default;
};

class EntityObject : public HostObject, public std::enable_shared_from_this<EntityObject> {
 public:
  EntityObject(std::shared_ptr<model::Document> doc, EntityKey key) : doc_(std::move(doc)), key_(key) {}
  EntityObject(std::shared_ptr<model::Document> doc, std::unique_ptr<model::Feature> pending)
      : doc_(std::move(doc)), pending_(std::move(pending)) {}

  const std::vector<const InterfaceDef*>& interfaces() const override;
  bool disconnected() const override;

  const std::shared_ptr<model::Document>& doc() const { return doc_; }
  model::PartModel& part() const { return *doc_->part(); }
  const EntityKey& key() const { return key_; }
  bool created() const { return key_.kind != EntityKey::Kind::Pending; }
  // The feature the entity shows (pending or in the history), nullptr for base planes, axes, faces and
  // edges.
  model::Feature* feature() const;
  // The host type code of what it shows (o3d_planeXOY, o3d_face, the feature's type ...).
  int type_code() const;

  // The entity as a definition refers to it (nullopt when it is no such thing): a plane (base plane,
  // created construction plane or sketch, face), an axis (base axis, created axis), a face, a sketch.
  std::optional<model::PlaneRef> as_plane() const;
  std::optional<model::AxisRef> as_axis() const;
  std::optional<int64_t> as_face() const;
  std::optional<uint64_t> as_sketch() const;

  // Called after a definition changed: a created feature is marked for regeneration.
  void changed();
  // Builds the pending feature at the end of the history: 0, or the host error code of the refusal.
  int create();

 private:
  std::shared_ptr<model::Document> doc_;
  EntityKey key_;
  std::unique_ptr<model::Feature> pending_;
};

const InterfaceDef& entity_interface();             // ksEntity
const InterfaceDef& entity_collection_interface();  // ksEntityCollection

// The entity that shows `key` in `doc` (the same object while a client holds it).
std::shared_ptr<EntityObject> entity_object(const std::shared_ptr<model::Document>& doc, EntityKey key);
// A new pending entity of the host type `type_code`, or nullptr for a type the host does not build.
std::shared_ptr<EntityObject> new_entity_object(const std::shared_ptr<model::Document>& doc, int type_code);
// The entities of `type_code` in `doc`'s part, in the host's collection order.
std::shared_ptr<HostObject> entity_collection_object(const std::shared_ptr<model::Document>& doc, int type_code);

// The definition object of an entity (the interface of its feature kind, or of a face or an edge),
// nullptr for entities that have none (base planes and axes). Each lives in the file of its kind.
std::shared_ptr<HostObject> definition_object(const std::shared_ptr<EntityObject>& entity);
std::shared_ptr<HostObject> face_definition_object(const std::shared_ptr<EntityObject>& entity);

// The definition of each feature kind registers its factory here during static initialisation, in
// the kind's own file; definition_object() finds it by the feature's kind.
using DefinitionFactory = std::shared_ptr<HostObject> (*)(const std::shared_ptr<EntityObject>& entity);
struct DefinitionRegistration {
  DefinitionRegistration(model::FeatureKind kind, DefinitionFactory factory);
};

}  // namespace hostsim::api5

namespace hostsim::api5 {

// The sketch of `sketch` as a 2D document (ksDocument2D), and the host's one sketch open for editing,
// which BeginEdit sets and EndEdit clears (the iterator walks its objects).
std::shared_ptr<HostObject> document2d_object(const std::shared_ptr<EntityObject>& sketch);
void begin_sketch_edit(const std::shared_ptr<HostObject>& doc2d);
void end_sketch_edit(const std::shared_ptr<HostObject>& doc2d);
// A new ksIterator (KompasObject.GetIterator).
std::shared_ptr<HostObject> iterator_object();

// The entity argument `i` of a call: nullptr when it is missing, empty or not an entity.
std::shared_ptr<EntityObject> entity_arg(server::Call& c, size_t i);
// Whether the definition of `self` may refer to `target`: an entity of the same part that exists, and
// for a created `self` one that comes before it in the history (a feature refers only backwards).
bool may_refer(const EntityObject& self, const EntityObject& target);
// The entities that show what a definition refers to.
std::shared_ptr<EntityObject> plane_entity(const std::shared_ptr<model::Document>& doc, const model::PlaneRef& ref);
std::shared_ptr<EntityObject> axis_entity(const std::shared_ptr<model::Document>& doc, const model::AxisRef& ref);

// GetByIndex of a list of entities: the entity of `doc` that `key(i)` names for the call's index
// argument i, counted from 0 below `count`; empty for any other index and for an entity no longer there.
template <class KeyOf>
server::Value entity_by_index(server::Call& c, const std::shared_ptr<model::Document>& doc, size_t count, KeyOf key) {
  const int64_t i = c.int_arg(0);
  if (i < 0 || i >= static_cast<int64_t>(count)) return server::Value();
  auto e = entity_object(doc, key(static_cast<size_t>(i)));
  return c.ref(e->disconnected() ? nullptr : e);
}

// Records the host error `code` for a refused reference argument.
void refuse_reference(server::Call& c, int code);

// The setter of a definition's reference (SetPlane, SetAxis, SetSketch, SetBaseObject ...): reads the
// entity argument 0 as the reference `as` gives, stores it in `slot` and marks the definition changed;
// answers false and refuses with `refusal` when the argument is nothing the definition may refer to
// that way.
template <class Def, class Ref, class Slot>
server::Value set_reference(Def& o, server::Call& c, std::optional<Ref> (EntityObject::*as)() const, int refusal,
                            Slot& slot) {
  auto e = entity_arg(c, 0);
  auto ref = e && may_refer(o.entity(), *e) ? ((*e).*as)() : std::nullopt;
  if (!ref) {
    refuse_reference(c, refusal);
    return server::Value(false);
  }
  slot = *ref;
  o.changed();
  return server::Value(true);
}

// The base of a definition object: the entity it belongs to and, through it, the feature of kind F
// whose definition it shows (pending or in the history).
template <class F>
class DefinitionOf : public HostObject {
 public:
  explicit DefinitionOf(std::shared_ptr<EntityObject> entity) : entity_(std::move(entity)) {}
  bool disconnected() const override { return entity_->disconnected() || !dynamic_cast<F*>(entity_->feature()); }
  F& def() const { return *static_cast<F*>(entity_->feature()); }
  EntityObject& entity() const { return *entity_; }
  // The entity as objects made on it hold it (an edge list, the sketch's 2D document).
  std::shared_ptr<EntityObject> owner() const { return entity_; }
  const std::shared_ptr<model::Document>& doc() const { return entity_->doc(); }
  // Marks the definition changed (see EntityObject::changed).
  void changed() const { entity_->changed(); }

 private:
  std::shared_ptr<EntityObject> entity_;
};

// A definition object of kind F that answers the one interface `Interface` gives.
template <class F, const InterfaceDef& (*Interface)()>
class DefinitionWith : public DefinitionOf<F> {
 public:
  using DefinitionOf<F>::DefinitionOf;
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&Interface()};
    return list;
  }
};

// A definition object of kind F whose interface depends on its host type: `Interface(type_code)`, as
// base, boss and cut operations each have their own.
template <class F, const InterfaceDef& (*Interface)(int type_code)>
class TypedDefinition : public DefinitionOf<F> {
 public:
  explicit TypedDefinition(std::shared_ptr<EntityObject> entity)
      : DefinitionOf<F>(std::move(entity)), interfaces_{&Interface(this->def().type_code())} {}
  const std::vector<const InterfaceDef*>& interfaces() const override { return interfaces_; }

 private:
  // Kept, so the object still names its interface once its feature is gone.
  std::vector<const InterfaceDef*> interfaces_;
};

// The interfaces of a TypedDefinition, one made by `Make` for each of `TypeCodes`: of() answers the one
// of a type (the last for a type not listed), and a Registration enters them all in the type library.
template <InterfaceDef (*Make)(int type_code), int... TypeCodes>
struct TypedInterfaces {
  static const InterfaceDef& of(int type_code) {
    static const InterfaceDef made[] = {Make(TypeCodes)...};
    static constexpr int codes[] = {TypeCodes...};
    size_t i = 0;
    while (i + 1 < std::size(codes) && codes[i] != type_code) ++i;
    return made[i];
  }
  struct Registration {
    Registration() { (server::InterfaceRegistration(server::Api::Api5, &of_type<TypeCodes>), ...); }
  };

 private:
  template <int TypeCode>
  static const InterfaceDef& of_type() {
    return of(TypeCode);
  }
};

// The definition object of class D for `entity`, the same object while a client holds it: the
// factory a DefinitionRegistration names.
template <class D>
std::shared_ptr<HostObject> cached_definition(const std::shared_ptr<EntityObject>& entity) {
  static server::FacadeCache<const EntityObject*, D> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<D>(entity); });
}

}  // namespace hostsim::api5
