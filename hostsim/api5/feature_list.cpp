// SPDX-License-Identifier: MIT
#include "api5/feature_list.h"

#include "app/host.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Presents a vector of feature ids inside the owner's feature as an editable list. The object
// keeps no ids of its own: every handler reaches the vector through list_ and the owner's feature,
// so edits land in the model at once and several list objects show the same content. Add turns an
// entity into an id and GetByIndex turns an id back into an entity. Handlers dereference ids()
// without a test, so they may run only while disconnected() is false.
class FeatureListObject : public HostObject {
 public:
  FeatureListObject(std::shared_ptr<EntityObject> owner, FeatureIdListOf list, FeatureAccepts accepts, int refusal)
      : owner_(std::move(owner)), list_(list), accepts_(accepts), refusal_(refusal) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&feature_list_interface()};
    return list;
  }
  // The owner is asked first, so its feature is not looked up once the owner itself is gone. A
  // null list also counts as disconnected, which protects the handlers that dereference ids().
  bool disconnected() const override { return owner_->disconnected() || ids() == nullptr; }
  std::vector<int64_t>* ids() const { return list_(owner_->feature()); }
  EntityObject& owner() const { return *owner_; }
  bool accepts(const model::Feature& f) const { return accepts_(f); }
  int refusal() const { return refusal_; }

 private:
  std::shared_ptr<EntityObject> owner_;
  FeatureIdListOf list_;
  FeatureAccepts accepts_;
  int refusal_;
};

const server::InterfaceRegistration registration(server::Api::Api5, &feature_list_interface);

}  // namespace

const InterfaceDef& feature_list_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksEntityList",
                   "Упорядоченный список объектов, на которые ссылается операция (сечения, участки траектории).");
    server::InterfaceBuilder<FeatureListObject> b(d);
    b.method("Add", {"entity"}, "Добавляет объект в конец списка. False, если объект не подходит операции.",
             [](FeatureListObject& o, Call& c) {
               auto e = entity_arg(c, 0);
               // The tests run left to right: an entity must be present, be created and be one the
               // owner may refer to before its feature is fetched. Any failure leaves f null and
               // joins the refusal path below.
               const model::Feature* f = e && e->created() && may_refer(o.owner(), *e) ? e->feature() : nullptr;
               if (!f || !o.accepts(*f)) {
                 // The error code was supplied with the list, so each definition reports its own.
                 // The vector is still untouched at this point.
                 c.host().errors().refuse(o.refusal());
                 return Value(false);
               }
               // Ids are appended in call order, with no search for an equal id: if features 5, 7
               // and 5 pass the checks, the list holds three entries.
               o.ids()->push_back(static_cast<int64_t>(f->id()));
               o.owner().changed();
               return Value(true);
             });
    b.method("Clear", {}, "Очищает список.", [](FeatureListObject& o, Call&) {
      // Clearing an empty list is not reported as a change, which avoids pointless work for the
      // owner; the answer is True either way.
      if (!o.ids()->empty()) {
        o.ids()->clear();
        o.owner().changed();
      }
      return Value(true);
    });
    b.method("GetCount", {}, "Число объектов в списке.",
             [](FeatureListObject& o, Call&) { return Value(static_cast<int64_t>(o.ids()->size())); });
    b.method("GetByIndex", {"index"}, "Объект с номером index (с нуля) или пусто.",
             [](FeatureListObject& o, Call& c) {
               const auto& ids = *o.ids();
               // The lambda captures ids by reference and is meant for use during this call only.
               // Stored ids become feature keys here, the reverse of what Add does.
               return entity_by_index(c, o.owner().doc(), ids.size(), [&](size_t i) {
                 return EntityKey{EntityKey::Kind::Feature, 0, ids[i]};
               });
             },
             "ksEntity");
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> feature_list_object(const std::shared_ptr<EntityObject>& owner, FeatureIdListOf list,
                                                FeatureAccepts accepts, int refusal) {
  // Each call makes a new object, which is harmless because the ids live in the owner's feature
  // and not in the list.
  return std::make_shared<FeatureListObject>(owner, list, accepts, refusal);
}

}  // namespace hostsim::api5
