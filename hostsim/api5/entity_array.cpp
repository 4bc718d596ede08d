// SPDX-License-Identifier: MIT
// ksEntityArray: the edge and face lists of local-feature definitions. Add refuses what the feature
// could never use (an entity of another kind or part, one the body no longer has, or for a created
// feature a face made by it or after it) with the host's edge or face code, so a bad pick shows at
// the call that made it, not only when the feature is built.
#include "api5/entity_array.h"

#include <algorithm>

#include "core/error_codes.h"
#include "app/host.h"
#include "geometry/fillet.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

class EntityArrayObject : public HostObject {
 public:
  EntityArrayObject(std::shared_ptr<EntityObject> owner, EntityKey::Kind element, IdListOf list)
      : owner_(std::move(owner)), element_(element), list_(list) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&entity_array_interface()};
    return list;
  }
  bool disconnected() const override { return owner_->disconnected() || ids() == nullptr; }

  std::vector<int64_t>* ids() const { return list_(owner_->feature()); }
  EntityObject& owner() const { return *owner_; }
  EntityKey::Kind element() const { return element_; }
  int refusal() const { return element_ == EntityKey::Kind::Edge ? geometry::edge_errc::kBadEdge : errc::kBadFace; }

 private:
  std::shared_ptr<EntityObject> owner_;
  EntityKey::Kind element_;
  IdListOf list_;
};

}  // namespace

const InterfaceDef& entity_array_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksEntityArray", "Список рёбер или граней, на которые ссылается операция.");
    server::InterfaceBuilder<EntityArrayObject> b(d);
    b.method("Add", {"entity"},
             "Добавляет ребро (грань) этой детали в список. False, если объект не ребро (не грань) тела детали.",
             [](EntityArrayObject& o, Call& c) {
               auto e = entity_arg(c, 0);
               if (!e || e->key().kind != o.element() || !may_refer(o.owner(), *e)) {
                 c.host().errors().refuse(o.refusal());
                 return Value(false);
               }
               auto& ids = *o.ids();
               if (std::find(ids.begin(), ids.end(), e->key().id) == ids.end()) {
                 ids.push_back(e->key().id);
                 o.owner().changed();
               }
               return Value(true);
             });
    b.method("Clear", {}, "Очищает список.", [](EntityArrayObject& o, Call&) {
      if (!o.ids()->empty()) {
        o.ids()->clear();
        o.owner().changed();
      }
      return Value(true);
    });
    b.method("GetByIndex", {"index"}, "Ребро (грань) с номером index (с нуля) или пусто.",
             [](EntityArrayObject& o, Call& c) {
               const auto& ids = *o.ids();
               return entity_by_index(c, o.owner().doc(), ids.size(), [&](size_t i) {
                 return EntityKey{o.element(), 0, ids[i]};
               });
             },
             "ksEntity");
    b.method("GetCount", {}, "Число рёбер (граней) в списке.",
             [](EntityArrayObject& o, Call&) { return Value(static_cast<int64_t>(o.ids()->size())); });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> entity_array_object(const std::shared_ptr<EntityObject>& owner, EntityKey::Kind element,
                                                IdListOf list) {
  static server::FacadeCache<std::pair<const EntityObject*, IdListOf>, EntityArrayObject> cache;
  return cache.get({owner.get(), list}, [&] { return std::make_shared<EntityArrayObject>(owner, element, list); });
}

namespace {
const server::InterfaceRegistration registration(server::Api::Api5, &entity_array_interface);
}  // namespace

}  // namespace hostsim::api5
