// SPDX-License-Identifier: MIT
// ksCircularCopyDefinition, the definition of a circular pattern (o3d_circularCopy), and the operation
// array that the patterns and mirrors share: the copied features of a definition, in the order they
// were added, read live from the definition. What the parameters mean geometrically is written down in
// model/pattern.h.
#include <algorithm>

#include "api5/entity.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/part_model.h"
#include "model/pattern.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {

using OperationList = std::vector<uint64_t>& (*)(model::Feature& feature);
std::shared_ptr<HostObject> operation_array_object(const std::shared_ptr<EntityObject>& entity, OperationList list);
const InterfaceDef& operation_array_interface();

namespace {

using server::Call;
using server::Value;
using server::ValueArray;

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

}  // namespace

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
               int64_t i = c.int_arg(0);
               const auto& ids = o.ids();
               if (i < 0 || i >= static_cast<int64_t>(ids.size())) return Value();
               auto e = entity_object(o.entity().doc(), {EntityKey::Kind::Feature, 0, static_cast<int64_t>(ids[static_cast<size_t>(i)])});
               return c.ref(e->disconnected() ? nullptr : e);
             },
             "ksEntity");
    b.method("GetCount", {}, "Число операций в списке.",
             [](OperationArray& o, Call&) { return Value(static_cast<int64_t>(o.ids().size())); });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> operation_array_object(const std::shared_ptr<EntityObject>& entity, OperationList list) {
  static server::FacadeCache<const EntityObject*, OperationArray> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<OperationArray>(entity, list); });
}

namespace {

const InterfaceDef& circular_copy_definition_interface();

class CircularCopyDefinition : public DefinitionOf<model::CircularPattern> {
 public:
  using DefinitionOf::DefinitionOf;
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&circular_copy_definition_interface()};
    return list;
  }
};

std::vector<uint64_t>& circular_operations(model::Feature& f) { return static_cast<model::CircularPattern&>(f).operations; }

const InterfaceDef& circular_copy_definition_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksCircularCopyDefinition",
                   "Параметры массива по концентрической сетке: ось, число экземпляров, угол и копируемые операции.");
    server::InterfaceBuilder<CircularCopyDefinition> b(d);
    b.method("GetAxis", {}, "Ось массива или пусто.",
             [](CircularCopyDefinition& o, Call& c) {
               return c.ref(o.def().axis ? axis_entity(o.doc(), *o.def().axis) : nullptr);
             },
             "ksEntity");
    b.method("GetCopyParamAlongDir", {}, "[ok, count, step, factor, dir]: параметры копирования по кругу.",
             [](CircularCopyDefinition& o, Call&) {
               const auto& p = o.def();
               return Value(ValueArray{Value(true), Value(static_cast<int64_t>(p.count)), Value(p.angle),
                                       Value(p.full_span), Value(p.reverse)});
             });
    b.method("GetOperationArray", {}, "Копируемые операции (список с Add).",
             [](CircularCopyDefinition& o, Call& c) {
               return c.ref(operation_array_object(o.entity().shared_from_this(), &circular_operations));
             },
             "ksOperationArray");
    b.method("SetAxis", {"axis"}, "Задаёт ось массива: базовую или конструктивную ось. False, если объект не подходит.",
             [](CircularCopyDefinition& o, Call& c) {
               return set_reference(o, c, &EntityObject::as_axis, errc::kObjectNotFound, o.def().axis);
             });
    b.method("SetCopyParamAlongDir", {"count", "step", "factor", "dir"},
             "Число экземпляров (с исходным), угол, градусы: при factor = True — весь угол, на который "
             "экземпляры расставлены равномерно (360 — по всей окружности), иначе шаг между соседними; "
             "dir = True — в обратную сторону.",
             [](CircularCopyDefinition& o, Call& c) {
               auto& p = o.def();
               p.count = static_cast<long>(c.int_arg(0));
               p.angle = c.double_arg(1);
               p.full_span = c.bool_arg(2, false);
               p.reverse = c.bool_arg(3, false);
               o.changed();
               return Value(true);
             });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> circular_copy_definition_object(const std::shared_ptr<EntityObject>& entity) {
  static server::FacadeCache<const EntityObject*, CircularCopyDefinition> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<CircularCopyDefinition>(entity); });
}

const DefinitionRegistration kDefinition(model::FeatureKind::CircularPattern, &circular_copy_definition_object);
const server::InterfaceRegistration kInterface(server::Api::Api5, &circular_copy_definition_interface);
const server::InterfaceRegistration kArrayInterface(server::Api::Api5, &operation_array_interface);

}  // namespace

}  // namespace hostsim::api5
