// SPDX-License-Identifier: MIT
// The definitions of sweeps (ksBaseEvolutionDefinition, ksBossEvolutionDefinition,
// ksCutEvolutionDefinition: the profile sketch, the path parts and the thin wall; model/evolution.h)
// and of lofts (ksBaseLoftDefinition, ksBossLoftDefinition, ksCutLoftDefinition: the section sketches
// in loft order, closure and the thin wall; model/loft.h).
#include "api5/entity.h"
#include "api5/feature_list.h"
#include "api5/thin_wall.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/evolution.h"
#include "model/loft.h"
#include "model/path_feature.h"
#include "dispatch/interface_registry.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// The name of the base, boss or cut member of a family of three.
const char* named(int type_code, int base, int boss, const char* base_name, const char* boss_name,
                  const char* cut_name) {
  // Any code that is neither base nor boss takes the cut name, so the cut code need not be passed.
  return type_code == base ? base_name : type_code == boss ? boss_name : cut_name;
}

// ---- sweeps ------------------------------------------------------------------------------------------------

InterfaceDef make_evolution(int type_code);
using EvolutionInterfaces =
    TypedInterfaces<make_evolution, k3d::o3d_baseEvolution, k3d::o3d_bossEvolution, k3d::o3d_cutEvolution>;
using EvolutionDefinition = TypedDefinition<model::Evolution, &EvolutionInterfaces::of>;

// Finds the path ids inside the feature at each call, so the list object need not keep a pointer
// into it. A null feature or one of another kind gives nullptr, since dynamic_cast passes null
// through.
std::vector<int64_t>* evolution_path(model::Feature* f) {
  auto* e = dynamic_cast<model::Evolution*>(f);
  return e ? &e->path : nullptr;
}
// Path features are recognised by their common class, so a new kind derived from PathFeature is
// accepted without a change here; sketches are tested by kind.
bool is_path(const model::Feature& f) {
  return dynamic_cast<const model::PathFeature*>(&f) != nullptr || f.kind() == model::FeatureKind::Sketch;
}

// Called once for each of the three type codes when EvolutionInterfaces::of() is first used. The
// base, boss and cut interfaces differ only in name; their methods are the same and act on the
// same model::Evolution.
InterfaceDef make_evolution(int type_code) {
  InterfaceDef d(server::Api::Api5,
                 named(type_code, k3d::o3d_baseEvolution, k3d::o3d_bossEvolution, "ksBaseEvolutionDefinition",
                       "ksBossEvolutionDefinition", "ksCutEvolutionDefinition"),
                 "Параметры кинематической операции: эскиз сечения и траектория.");
  server::InterfaceBuilder<EvolutionDefinition> b(d);
  b.method("GetSketch", {}, "Эскиз сечения или пусто.",
           [](EvolutionDefinition& o, Call& c) {
             // The definition stores only the sketch's id, so the entity is fetched through the
             // cache: a client still holding the sketch gets that same object back.
             const auto& id = o.def().sketch;
             return c.ref(id ? entity_object(o.doc(), {EntityKey::Kind::Feature, 0, static_cast<int64_t>(*id)}) : nullptr);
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
             // The sketch is replaced only once the argument is accepted, so a refused call leaves
             // the earlier one in place. For a sweep already created, a sketch that comes later in
             // the history is refused too.
             return set_reference(o, c, &EntityObject::as_sketch, errc::kSketchDefinition, o.def().sketch);
           });
  thin_wall_method(b,
              "Тонкая стенка: thin — включить; thinType — сторона стенки (dtNormal — снаружи контура, dtReverse — "
              "внутри, dtBoth — с обеих сторон, dtMiddlePlane — симметрично); толщины, мм.");
  return d;
}

// ---- lofts -------------------------------------------------------------------------------------------------

InterfaceDef make_loft(int type_code);
using LoftInterfaces = TypedInterfaces<make_loft, k3d::o3d_baseLoft, k3d::o3d_bossLoft, k3d::o3d_cutLoft>;
using LoftDefinition = TypedDefinition<model::Loft, &LoftInterfaces::of>;

// The order of the ids is the order of the sections, so it is part of the definition and must not
// be sorted.
std::vector<int64_t>* loft_sketches(model::Feature* f) {
  auto* l = dynamic_cast<model::Loft*>(f);
  return l ? &l->sketches : nullptr;
}
// Narrower than is_path(): a spiral or 3D curve can be part of a path but not a section.
bool is_sketch(const model::Feature& f) { return f.kind() == model::FeatureKind::Sketch; }

// Built in the same way as make_evolution(), one interface for each type code with shared methods.
InterfaceDef make_loft(int type_code) {
  InterfaceDef d(server::Api::Api5,
                 named(type_code, k3d::o3d_baseLoft, k3d::o3d_bossLoft, "ksBaseLoftDefinition", "ksBossLoftDefinition",
                       "ksCutLoftDefinition"),
                 "Параметры операции по сечениям.");
  server::InterfaceBuilder<LoftDefinition> b(d);
  b.method("SetLoftParam", {"closed", "flag1", "flag2"},
           "closed — замкнуть по сечениям на первое сечение; два других флага принимаются и не используются: "
           "поверхность всегда гладкая, результат — тело.",
           [](LoftDefinition& o, Call& c) {
             // Only the first argument is read. The loft is marked changed even when the value is
             // the same as before; for a pending loft that mark has no effect.
             o.def().closed = c.bool_arg(0);
             o.changed();
             return Value(true);
           });
  thin_wall_method(b,
              "Тонкая стенка: thin — включить; стенка толщиной normalThickness снаружи контуров сечений "
              "(thinType и reverseThickness не используются), мм.");
  b.method("Sketchs", {}, "Эскизы сечений в порядке операции (Add добавляет эскиз этой детали).",
           [](LoftDefinition& o, Call& c) {
             // The same kind of list object as the sweep's path, but given the sketch test and the
             // sketch error code.
             return c.ref(feature_list_object(o.owner(), &loft_sketches, &is_sketch, errc::kSketchDefinition));
           },
           "ksEntityList");
  return d;
}

// One registration covers base, boss and cut sweeps, because they share the feature kind;
// TypedDefinition then picks the interface by the feature's type code. The factory keeps its own
// cache for the class, so repeated GetDefinition calls give one object while a client holds it.
const DefinitionRegistration evolution_definition(model::FeatureKind::Evolution, &cached_definition<EvolutionDefinition>);
const DefinitionRegistration loft_definition(model::FeatureKind::Loft, &cached_definition<LoftDefinition>);
// These two objects exist for the effect of their constructors, which enter the three sweep and
// three loft interfaces in the type library during static initialisation.
const EvolutionInterfaces::Registration evolution_interfaces;
const LoftInterfaces::Registration loft_interfaces;

}  // namespace
}  // namespace hostsim::api5
