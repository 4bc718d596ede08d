// SPDX-License-Identifier: MIT
// The definitions of sweeps (ksBaseEvolutionDefinition, ksBossEvolutionDefinition,
// ksCutEvolutionDefinition: the profile sketch, the path parts and the thin wall; model/evolution.h)
// and of lofts (ksBaseLoftDefinition, ksBossLoftDefinition, ksCutLoftDefinition: the section sketches
// in loft order, closure and the thin wall; model/loft.h).
#include "api5/entity.h"
#include "api5/feature_list.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "core/host.h"
#include "model/evolution.h"
#include "model/loft.h"
#include "model/path_feature.h"
#include "server/catalog.h"
#include "server/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

const char* kThinDoc =
    "Тонкая стенка: thin — включить; thinType — сторона стенки (dtNormal — снаружи контура, dtReverse — внутри, "
    "dtBoth — с обеих сторон, dtMiddlePlane — симметрично); толщины, мм.";

template <class D>
void thin_method(server::InterfaceBuilder<D>& b, const char* doc) {
  b.method("SetThinParam", {"thin", "thinType", "normalThickness", "reverseThickness"}, doc, [](D& o, Call& c) {
    auto& t = o.def().thin;
    t.on = c.bool_arg(0);
    t.type = static_cast<int>(c.int_arg(1, k3d::dtNormal));
    t.normal = c.args().size() > 2 && !c.args()[2].is_empty() ? c.double_arg(2) : 0.0;
    t.reverse = c.args().size() > 3 && !c.args()[3].is_empty() ? c.double_arg(3) : 0.0;
    o.changed();
    return Value(true);
  });
}

const char* op_name(model::OperationKind op, const char* base, const char* boss, const char* cut) {
  return op == model::OperationKind::Base ? base : op == model::OperationKind::Boss ? boss : cut;
}

// ---- sweeps ------------------------------------------------------------------------------------------------

const InterfaceDef& evolution_interface(model::OperationKind op);

class EvolutionDefinition : public DefinitionOf<model::Evolution> {
 public:
  explicit EvolutionDefinition(std::shared_ptr<EntityObject> entity)
      : DefinitionOf(std::move(entity)), op_(def().operation()) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> base{&evolution_interface(model::OperationKind::Base)};
    static const std::vector<const InterfaceDef*> boss{&evolution_interface(model::OperationKind::Boss)};
    static const std::vector<const InterfaceDef*> cut{&evolution_interface(model::OperationKind::Cut)};
    return op_ == model::OperationKind::Base ? base : op_ == model::OperationKind::Boss ? boss : cut;
  }
  std::shared_ptr<EntityObject> owner() const { return entity().shared_from_this(); }

 private:
  model::OperationKind op_;
};

std::vector<int64_t>* evolution_path(model::Feature* f) {
  auto* e = dynamic_cast<model::Evolution*>(f);
  return e ? &e->path : nullptr;
}
bool is_path(const model::Feature& f) {
  return dynamic_cast<const model::PathFeature*>(&f) != nullptr || f.kind() == model::FeatureKind::Sketch;
}

InterfaceDef make_evolution(model::OperationKind op) {
  InterfaceDef d(server::Api::Api5,
                 op_name(op, "ksBaseEvolutionDefinition", "ksBossEvolutionDefinition", "ksCutEvolutionDefinition"),
                 "Параметры кинематической операции: эскиз сечения и траектория.");
  server::InterfaceBuilder<EvolutionDefinition> b(d);
  b.method("GetSketch", {}, "Эскиз сечения или пусто.",
           [](EvolutionDefinition& o, Call& c) {
             return c.ref(o.def().sketch ? entity_object(o.doc(), {EntityKey::Kind::Feature, 0,
                                                                   static_cast<int64_t>(*o.def().sketch)})
                                         : nullptr);
           },
           "ksEntity");
  b.method("PathPartArray", {},
           "Участки траектории по порядку (Add добавляет спираль, 3D-кривую или эскиз этой детали).",
           [](EvolutionDefinition& o, Call& c) {
             return c.ref(feature_list_object(o.owner(), &evolution_path, &is_path, errc::kObjectNotFound));
           },
           "ksEntityList");
  b.method("SetSketch", {"sketch"}, "Задаёт эскиз сечения. False, если объект не построенный эскиз этой детали.",
           [](EvolutionDefinition& o, Call& c) {
             return set_reference(o, c, &EntityObject::as_sketch, errc::kSketchDefinition, o.def().sketch);
           });
  thin_method(b, kThinDoc);
  return d;
}

const InterfaceDef& evolution_interface(model::OperationKind op) {
  static const InterfaceDef base = make_evolution(model::OperationKind::Base);
  static const InterfaceDef boss = make_evolution(model::OperationKind::Boss);
  static const InterfaceDef cut = make_evolution(model::OperationKind::Cut);
  return op == model::OperationKind::Base ? base : op == model::OperationKind::Boss ? boss : cut;
}

std::shared_ptr<HostObject> evolution_definition_object(const std::shared_ptr<EntityObject>& entity) {
  static server::FacadeCache<const EntityObject*, EvolutionDefinition> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<EvolutionDefinition>(entity); });
}

// ---- lofts -------------------------------------------------------------------------------------------------

const InterfaceDef& loft_interface(model::OperationKind op);

class LoftDefinition : public DefinitionOf<model::Loft> {
 public:
  explicit LoftDefinition(std::shared_ptr<EntityObject> entity) : DefinitionOf(std::move(entity)), op_(def().operation()) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> base{&loft_interface(model::OperationKind::Base)};
    static const std::vector<const InterfaceDef*> boss{&loft_interface(model::OperationKind::Boss)};
    static const std::vector<const InterfaceDef*> cut{&loft_interface(model::OperationKind::Cut)};
    return op_ == model::OperationKind::Base ? base : op_ == model::OperationKind::Boss ? boss : cut;
  }
  std::shared_ptr<EntityObject> owner() const { return entity().shared_from_this(); }

 private:
  model::OperationKind op_;
};

std::vector<int64_t>* loft_sketches(model::Feature* f) {
  auto* l = dynamic_cast<model::Loft*>(f);
  return l ? &l->sketches : nullptr;
}
bool is_sketch(const model::Feature& f) { return f.kind() == model::FeatureKind::Sketch; }

InterfaceDef make_loft(model::OperationKind op) {
  InterfaceDef d(server::Api::Api5, op_name(op, "ksBaseLoftDefinition", "ksBossLoftDefinition", "ksCutLoftDefinition"),
                 "Параметры операции по сечениям.");
  server::InterfaceBuilder<LoftDefinition> b(d);
  b.method("SetLoftParam", {"closed", "flag1", "flag2"},
           "closed — замкнуть по сечениям на первое сечение; два других флага принимаются и не используются: "
           "поверхность всегда гладкая, результат — тело.",
           [](LoftDefinition& o, Call& c) {
             o.def().closed = c.bool_arg(0);
             o.changed();
             return Value(true);
           });
  thin_method(b,
              "Тонкая стенка: thin — включить; стенка толщиной normalThickness снаружи контуров сечений "
              "(thinType и reverseThickness не используются), мм.");
  b.method("Sketchs", {}, "Эскизы сечений в порядке операции (Add добавляет эскиз этой детали).",
           [](LoftDefinition& o, Call& c) {
             return c.ref(feature_list_object(o.owner(), &loft_sketches, &is_sketch, errc::kSketchDefinition));
           },
           "ksEntityList");
  return d;
}

const InterfaceDef& loft_interface(model::OperationKind op) {
  static const InterfaceDef base = make_loft(model::OperationKind::Base);
  static const InterfaceDef boss = make_loft(model::OperationKind::Boss);
  static const InterfaceDef cut = make_loft(model::OperationKind::Cut);
  return op == model::OperationKind::Base ? base : op == model::OperationKind::Boss ? boss : cut;
}

std::shared_ptr<HostObject> loft_definition_object(const std::shared_ptr<EntityObject>& entity) {
  static server::FacadeCache<const EntityObject*, LoftDefinition> cache;
  return cache.get(entity.get(), [&] { return std::make_shared<LoftDefinition>(entity); });
}

const InterfaceDef& base_evolution() { return evolution_interface(model::OperationKind::Base); }
const InterfaceDef& boss_evolution() { return evolution_interface(model::OperationKind::Boss); }
const InterfaceDef& cut_evolution() { return evolution_interface(model::OperationKind::Cut); }
const InterfaceDef& base_loft() { return loft_interface(model::OperationKind::Base); }
const InterfaceDef& boss_loft() { return loft_interface(model::OperationKind::Boss); }
const InterfaceDef& cut_loft() { return loft_interface(model::OperationKind::Cut); }

const DefinitionRegistration evolution_definition(model::FeatureKind::Evolution, &evolution_definition_object);
const DefinitionRegistration loft_definition(model::FeatureKind::Loft, &loft_definition_object);
const server::InterfaceRegistration r1(server::Api::Api5, &base_evolution);
const server::InterfaceRegistration r2(server::Api::Api5, &boss_evolution);
const server::InterfaceRegistration r3(server::Api::Api5, &cut_evolution);
const server::InterfaceRegistration r4(server::Api::Api5, &base_loft);
const server::InterfaceRegistration r5(server::Api::Api5, &boss_loft);
const server::InterfaceRegistration r6(server::Api::Api5, &cut_loft);

}  // namespace
}  // namespace hostsim::api5
