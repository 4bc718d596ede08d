// SPDX-License-Identifier: MIT
// ksEntity and ksEntityCollection: the objects of a part's model and the lists the part gives of them.
#include "api5/entity.h"

#include <utility>

#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "geometry/measure.h"
#include "model/origin.h"
#include "model/part_model.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;
using Kind = EntityKey::Kind;

using EntityCache = server::FacadeCache<std::pair<const model::Document*, EntityKey>, EntityObject>;
// A single cache serves the whole process, keyed by the document's address together with the
// EntityKey, so two requests for the same face or feature meet in one EntityObject while a client
// holds it. New entities stay out of it until create() puts them in under their feature key.
EntityCache& entity_cache() {
  static EntityCache cache;
  return cache;
}

// A snapshot of the entities of one type, taken when the part is asked for the collection (as the
// host's collections are): later changes of the model do not reorder it.
class EntityCollectionObject : public HostObject {
 public:
  EntityCollectionObject(std::shared_ptr<model::Document> doc, std::vector<EntityKey> keys)
      : doc_(std::move(doc)), keys_(std::move(keys)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&entity_collection_interface()};
    return list;
  }
  // Depends on the document alone. A member that has vanished from the model does not disconnect
  // the list; GetByIndex answers empty for it instead, and the count stays that of the snapshot.
  bool disconnected() const override { return doc_->closed(); }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }
  const std::vector<EntityKey>& keys() const { return keys_; }

 private:
  std::shared_ptr<model::Document> doc_;
  std::vector<EntityKey> keys_;
};

}  // namespace

const std::vector<const InterfaceDef*>& EntityObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&entity_interface()};
  return list;
}

// The closed document is tested first, so the model is not searched after closing. Faces and edges
// are looked up by id in the part's result, so an entity held by a client disconnects when its id
// is no longer there. Pending entities and base planes and axes last as long as the document is
// open.
bool EntityObject::disconnected() const {
  if (doc_->closed()) return true;
  switch (key_.kind) {
    case Kind::Feature: return !part().find(static_cast<uint64_t>(key_.id));
    case Kind::Face: return !part().result().has_face(key_.id);
    case Kind::Edge: return !part().result().has_edge(key_.id);
    default: return false;
  }
}

// The pointer is borrowed: a pending feature belongs to this entity, a created one to the part. A
// created feature is looked up by id at each call, so one that has left the history gives nullptr
// and not a dangling pointer.
model::Feature* EntityObject::feature() const {
  if (key_.kind == Kind::Pending) return pending_.get();
  if (key_.kind == Kind::Feature) return part().find(static_cast<uint64_t>(key_.id));
  return nullptr;
}

int EntityObject::type_code() const {
  switch (key_.kind) {
    // Relies on the three plane codes being consecutive and in the order of BasePlaneKind: base 1
    // gives o3d_planeXOY + 1, and entity_collection_object() subtracts the same start to get back
    // to base 1. The axes work alike.
    case Kind::BasePlane: return k3d::o3d_planeXOY + key_.base;
    case Kind::BaseAxis: return k3d::o3d_axisOX + key_.base;
    case Kind::Face: return k3d::o3d_face;
    case Kind::Edge: return k3d::o3d_edge;
    // Covers both pending and created features; the unknown code is left for a created feature
    // that is no longer in the history.
    default: {
      auto* f = feature();
      return f ? f->type_code() : k3d::o3d_unknown;
    }
  }
}

std::optional<model::PlaneRef> EntityObject::as_plane() const {
  model::PlaneRef r;
  switch (key_.kind) {
    case Kind::BasePlane:
      // Only base is set, so the kind stays at PlaneRef's default, which has to be BasePlane for
      // plane_entity() to turn the reference back into this entity.
      r.base = static_cast<geometry::BasePlaneKind>(key_.base);
      return r;
    case Kind::Face:
      r.kind = model::PlaneRef::Kind::Face;
      r.face = key_.id;
      return r;
    // Of the features, only construction planes and sketches can serve as a plane. A pending one
    // does not get here but falls to the default, because a reference is kept as the id of a
    // feature in the history.
    case Kind::Feature: {
      auto* f = feature();
      if (!f || (f->kind() != model::FeatureKind::OffsetPlane && f->kind() != model::FeatureKind::AnglePlane &&
                 f->kind() != model::FeatureKind::Sketch))
        return std::nullopt;
      r.kind = model::PlaneRef::Kind::Feature;
      r.feature = f->id();
      return r;
    }
    default: return std::nullopt;
  }
}

std::optional<model::AxisRef> EntityObject::as_axis() const {
  model::AxisRef r;
  if (key_.kind == Kind::BaseAxis) {
    r.base = static_cast<geometry::BaseAxisKind>(key_.base);
    return r;
  }
  // The key is tested before feature() is called, since feature() would also return a pending
  // axis, which must not be referred to yet.
  auto* f = key_.kind == Kind::Feature ? feature() : nullptr;
  if (!f || (f->kind() != model::FeatureKind::AxisTwoPlanes && f->kind() != model::FeatureKind::AxisConeFace))
    return std::nullopt;
  r.kind = model::AxisRef::Kind::Feature;
  r.feature = f->id();
  return r;
}

std::optional<int64_t> EntityObject::as_face() const {
  if (key_.kind == Kind::Face) return key_.id;
  return std::nullopt;
}

// Gives the id only for a sketch already in the history; a pending sketch, or an entity of another
// kind, gives nullopt.
std::optional<uint64_t> EntityObject::as_sketch() const {
  auto* f = key_.kind == Kind::Feature ? feature() : nullptr;
  if (!f || f->kind() != model::FeatureKind::Sketch) return std::nullopt;
  return f->id();
}

// Does nothing for a pending entity: its feature is not in the part yet, so there is nothing to
// regenerate, and Create() will build it from the definition as it then stands.
void EntityObject::changed() {
  if (key_.kind != Kind::Feature) return;
  part().touch(static_cast<uint64_t>(key_.id));
  doc_->mark_changed();
}

// A refusal returns before key_ is touched, so the entity stays pending and can be created again.
// Otherwise the key is switched first and the cache entry made under the new key, so that a later
// entity_object() for this feature id finds this same object and not a second one.
int EntityObject::create() {
  auto created = part().create(pending_);
  if (!created.ok()) return created.error();
  key_ = EntityKey{Kind::Feature, 0, static_cast<int64_t>(created.value()->id())};
  entity_cache().put({doc_.get(), key_}, shared_from_this());
  doc_->mark_changed();
  return 0;
}

namespace {

// Faces and edges have no stored name, so one is made from the id: face 12 is "Грань:12". A
// feature that is gone gives an empty name.
std::string entity_name(const EntityObject& e) {
  const auto& k = e.key();
  switch (k.kind) {
    case Kind::BasePlane: return model::base_plane_name(static_cast<geometry::BasePlaneKind>(k.base));
    case Kind::BaseAxis: return model::base_axis_name(static_cast<geometry::BaseAxisKind>(k.base));
    case Kind::Face: return "Грань:" + std::to_string(k.id);
    case Kind::Edge: return "Ребро:" + std::to_string(k.id);
    default: return e.feature() ? e.feature()->name() : "";
  }
}

}  // namespace

const InterfaceDef& entity_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksEntity", "Объект трёхмерной модели: плоскость, ось, эскиз, операция, грань, ребро.");
    server::InterfaceBuilder<EntityObject> b(d);
    b.method("Create", {},
             "Строит новый объект в конце дерева построения. False, если построить нельзя (причина — в "
             "ksReturnResult и KompasError); объект тогда остаётся новым и его можно исправить и построить снова.",
             [](EntityObject& o, Call& c) {
               // A second Create() builds nothing: it answers whether the checkpoint at the
               // existing feature is free of errors. Unlike Update, it records no host error when
               // the answer is False.
               if (o.created()) return Value(o.part().checkpoint(o.feature()->id())->error == 0);
               int err = o.create();
               if (err != 0) c.host().errors().refuse(err);
               return Value(err == 0);
             });
    b.property(
        "excluded", "Объект исключён из расчёта модели.",
        [](EntityObject& o, Call&) { return Value(o.feature() && o.feature()->excluded()); },
        [](EntityObject& o, Call&, const Value& v) {
          // Base planes, axes, faces and edges have no feature, so setting the property on them is
          // silently ignored.
          if (!o.feature()) return;
          o.feature()->set_excluded(server::to_bool(v));
          // Exclusion alters the computed model, so the feature is marked for regeneration; the
          // setters of hidden and name only mark the document as changed.
          o.changed();
        });
    b.method("GetDefinition", {}, "Параметры объекта (интерфейс определения его типа); пусто, если их нет.",
             [](EntityObject& o, Call& c) { return c.ref(definition_object(o.shared_from_this())); });
    b.property(
        "hidden", "Объект скрыт.", [](EntityObject& o, Call&) { return Value(o.feature() && o.feature()->hidden()); },
        [](EntityObject& o, Call&, const Value& v) {
          if (!o.feature()) return;
          o.feature()->set_hidden(server::to_bool(v));
          if (o.created()) o.doc()->mark_changed();
        });
    b.method("IsCreated", {}, "Объект построен (есть в модели).", [](EntityObject& o, Call&) { return Value(o.created()); });
    b.property(
        "name", "Имя объекта в дереве построения.", [](EntityObject& o, Call&) { return Value(entity_name(o)); },
        [](EntityObject& o, Call&, const Value& v) {
          if (!o.feature()) return;
          o.feature()->set_name(server::to_text(v));
          if (o.created()) o.doc()->mark_changed();
        });
    b.method("Update", {},
             "Перестраивает модель с учётом изменённых параметров объекта. False, если объект не построен "
             "или его нельзя построить с этими параметрами.",
             [](EntityObject& o, Call& c) {
               // Base planes, axes, faces and edges count as created but have no feature, so they
               // get False here with no host error recorded.
               if (!o.created() || !o.feature()) return Value(false);
               // The feature is marked even if no parameter was altered, and this must come before
               // the checkpoint is read, so that the error below reflects the present parameters.
               o.changed();
               int err = o.part().checkpoint(o.feature()->id())->error;
               if (err != 0) c.host().errors().refuse(err);
               return Value(err == 0);
             });
    return d;
  }();
  return def;
}

const InterfaceDef& entity_collection_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksEntityCollection", "Список объектов модели одного типа в порядке создания.");
    server::InterfaceBuilder<EntityCollectionObject> b(d);
    b.method("GetByIndex", {"index"}, "Объект с номером index (с нуля) или пусто.",
             [](EntityCollectionObject& o, Call& c) {
               // With three keys, index 2 gives the last one, while 3 and -1 give empty. The keys
               // become entities only here, one at a time.
               return entity_by_index(c, o.doc(), o.keys().size(), [&](size_t i) { return o.keys()[i]; });
             },
             "ksEntity");
    b.method("GetCount", {}, "Число объектов в списке.",
             [](EntityCollectionObject& o, Call&) { return Value(static_cast<int64_t>(o.keys().size())); });
    return d;
  }();
  return def;
}

// The existence of what the key names is not tested, so callers that need a live entity check
// disconnected(), as entity_by_index() does.
std::shared_ptr<EntityObject> entity_object(const std::shared_ptr<model::Document>& doc, EntityKey key) {
  return entity_cache().get({doc.get(), key}, [&] { return std::make_shared<EntityObject>(doc, key); });
}

// The entity is left out of the cache on purpose: all pending entities of a document have the same
// default key, and a second new one would be taken for the first.
std::shared_ptr<EntityObject> new_entity_object(const std::shared_ptr<model::Document>& doc, int type_code) {
  auto f = model::new_feature(type_code);
  if (!f) return nullptr;
  return std::make_shared<EntityObject>(doc, std::move(f));
}

// A type with no objects in the part gives an empty collection, not nullptr. Pending entities do
// not appear, because only the part's own features and result are read.
std::shared_ptr<HostObject> entity_collection_object(const std::shared_ptr<model::Document>& doc, int type_code) {
  std::vector<EntityKey> keys;
  model::PartModel& part = *doc->part();
  if (type_code >= k3d::o3d_planeXOY && type_code <= k3d::o3d_planeYOZ) {
    keys.push_back({Kind::BasePlane, type_code - k3d::o3d_planeXOY, 0});
  } else if (type_code >= k3d::o3d_axisOX && type_code <= k3d::o3d_axisOZ) {
    keys.push_back({Kind::BaseAxis, type_code - k3d::o3d_axisOX, 0});
  } else if (type_code == k3d::o3d_face) {
    for (int64_t id : geometry::face_ids(part.result())) keys.push_back({Kind::Face, 0, id});
  } else if (type_code == k3d::o3d_edge) {
    for (int64_t id : geometry::edge_ids(part.result())) keys.push_back({Kind::Edge, 0, id});
  } else {
    // Features come in the order the part holds them. The Origin feature is passed over even if
    // its type code matches.
    for (const auto& f : part.features())
      if (f->kind() != model::FeatureKind::Origin && f->type_code() == type_code)
        keys.push_back({Kind::Feature, 0, static_cast<int64_t>(f->id())});
  }
  return std::make_shared<EntityCollectionObject>(doc, std::move(keys));
}

std::shared_ptr<EntityObject> entity_arg(Call& c, size_t i) { return std::dynamic_pointer_cast<EntityObject>(c.object_arg(i)); }

// A pending feature will be built at the end of the history, so it may refer to anything that
// exists. A created one at index 5 may use a face made by feature 3, but not one made by feature 5
// itself, as the comparison is strict.
bool may_refer(const EntityObject& self, const EntityObject& target) {
  if (self.doc() != target.doc() || !target.created() || target.disconnected()) return false;
  if (!self.created()) return true;
  auto own = self.part().index_of(self.feature()->id());
  uint64_t other = 0;
  if (target.key().kind == Kind::Feature) other = static_cast<uint64_t>(target.key().id);
  if (target.key().kind == Kind::Face) other = self.part().face_creator(target.key().id);
  // Zero means that no creating feature was found. Base planes, axes and edges pass in that case,
  // edges without a test of their position, while a face with no known creator is refused.
  return other == 0 ? target.key().kind != Kind::Face : self.part().index_of(other) < own;
}

// The reverse of as_plane(). The entity returned may be disconnected if the feature or face has
// gone since the reference was stored.
std::shared_ptr<EntityObject> plane_entity(const std::shared_ptr<model::Document>& doc, const model::PlaneRef& ref) {
  switch (ref.kind) {
    case model::PlaneRef::Kind::BasePlane: return entity_object(doc, {Kind::BasePlane, static_cast<int>(ref.base), 0});
    case model::PlaneRef::Kind::Feature: return entity_object(doc, {Kind::Feature, 0, static_cast<int64_t>(ref.feature)});
    case model::PlaneRef::Kind::Face: return entity_object(doc, {Kind::Face, 0, ref.face});
  }
  return nullptr;
}

std::shared_ptr<EntityObject> axis_entity(const std::shared_ptr<model::Document>& doc, const model::AxisRef& ref) {
  if (ref.kind == model::AxisRef::Kind::BaseAxis) return entity_object(doc, {Kind::BaseAxis, static_cast<int>(ref.base), 0});
  return entity_object(doc, {Kind::Feature, 0, static_cast<int64_t>(ref.feature)});
}

void refuse_reference(server::Call& c, int code) { c.host().errors().refuse(code); }

namespace {

// The list is a local static so that it exists at the first registration, whichever source file is
// initialised first; a namespace-level vector could still be unconstructed then.
std::vector<std::pair<model::FeatureKind, DefinitionFactory>>& registered_definitions() {
  static std::vector<std::pair<model::FeatureKind, DefinitionFactory>> factories;
  return factories;
}

}  // namespace

DefinitionRegistration::DefinitionRegistration(model::FeatureKind kind, DefinitionFactory factory) {
  registered_definitions().emplace_back(kind, factory);
}

// Faces and edges are handled first because they have no feature to search by. For features the
// first factory registered for the kind is used, and a kind with none gives nullptr.
std::shared_ptr<HostObject> definition_object(const std::shared_ptr<EntityObject>& entity) {
  if (entity->key().kind == Kind::Face || entity->key().kind == Kind::Edge) return face_definition_object(entity);
  auto* f = entity->feature();
  if (!f) return nullptr;
  for (const auto& [kind, factory] : registered_definitions())
    if (kind == f->kind()) return factory(entity);
  return nullptr;
}

}  // namespace hostsim::api5
