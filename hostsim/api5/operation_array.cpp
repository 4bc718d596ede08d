// SPDX-License-Identifier: MIT
// ksOperationArray: the features a pattern or a mirror copies, in the order they were added, read live
// from the definition. Add takes only features that work on the body, built earlier in the same part.
#include "api5/operation_array.h"

#include <algorithm>

#include "core/error_codes.h"
#include "app/host.h"
#include "model/part_model.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

const InterfaceDef& operation_array_interface();

using server::Call;
using server::Value;

// Whether a feature of `kind` works on the body. Construction features and sketches build none; every
// other kind may be added, and a kind whose solid a pattern cannot copy is refused when the pattern is
// built, so the refusal is seen rather than the feature silently left out.
bool solid_feature(model::FeatureKind kind) {
  switch (kind) {
    case model::FeatureKind::Origin:
    case model::FeatureKind::OffsetPlane:
    case model::FeatureKind::AnglePlane:
    case model::FeatureKind::AxisTwoPlanes:
    case model::FeatureKind::AxisConeFace:
    case model::FeatureKind::Sketch: return false;
    default: return true;
  }
}

class OperationArray : public HostObject {
 public:
  OperationArray(std::shared_ptr<EntityObject> entity, OperationList list) : entity_(std::move(entity)), list_(list) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&operation_array_interface()};
    return list;
  }
  bool disconnected() const override { return entity_->disconnected() || !entity_->feature(); }
  std::vector<uint64_t>& ids() const { return list_(*entity_->feature()); }
  EntityObject& entity() const { return *entity_; }

 private:
  std::shared_ptr<EntityObject> entity_;
  OperationList list_;
};

const InterfaceDef& operation_array_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksOperationArray",
                   "Копируемые операции массива или зеркального отражения в порядке добавления.");
    server::InterfaceBuilder<OperationArray> b(d);
    b.method("Add", {"entity"},
             "Добавляет операцию для копирования: построенную ранее операцию этой детали, изменяющую тело. "
             "False, если объект не подходит (эскиз, плоскость, ось).",
             [](OperationArray& o, Call& c) {
               auto e = entity_arg(c, 0);
               model::Feature* f = e && e->key().kind == EntityKey::Kind::Feature && may_refer(o.entity(), *e)
                                       ? e->feature()
                                       : nullptr;
               if (!f || !solid_feature(f->kind())) {
                 c.host().errors().refuse(f ? errc::kInvalidOperation : errc::kObjectNotFound);
                 return Value(false);
               }
               auto& ids = o.ids();
               if (std::find(ids.begin(), ids.end(), f->id()) == ids.end()) ids.push_back(f->id());
               o.entity().changed();
               return Value(true);
             });
    b.method("Clear", {}, "Убирает все операции из списка.", [](OperationArray& o, Call&) {
      o.ids().clear();
      o.entity().changed();
      return Value(true);
    });
    b.method("GetByIndex", {"index"}, "Операция с номером index (с нуля) или пусто.",
             [](OperationArray& o, Call& c) {
               const auto& ids = o.ids();
               return entity_by_index(c, o.entity().doc(), ids.size(), [&](size_t i) {
                 return EntityKey{EntityKey::Kind::Feature, 0, static_cast<int64_t>(ids[i])};
               });
             },
             "ksEntity");
    b.method("GetCount", {}, "Число операций в списке.",
             [](OperationArray& o, Call&) { return Value(static_cast<int64_t>(o.ids().size())); });
    return d;
  }();
  return def;
}

const server::InterfaceRegistration registration(server::Api::Api5, &operation_array_interface);

}  // namespace

std::shared_ptr<HostObject> operation_array_object(const std::shared_ptr<EntityObject>& entity, OperationList list) {
  static server::FacadeCache<const EntityObject*, OperationArray> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<OperationArray>(entity, list); });
}

}  // namespace hostsim::api5
