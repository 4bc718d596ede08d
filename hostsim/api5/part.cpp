// SPDX-License-Identifier: MIT
// ksPart: the top part of a 3D document through API5: its name, designation and material, the
// rebuilding of its model, its entities (base planes and axes, features, faces, edges), its variables
// and what it measures (box, mass properties with the moments of inertia).
#include <utility>

#include <gp_Mat.hxx>

#include "api5/api5.h"
#include "api5/assembly.h"
#include "api5/entity.h"
#include "api5/variable_collection.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "geometry/kernel_guard.h"
#include "geometry/measure.h"
#include "geometry/shape.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Shares ownership of the document, so a client that keeps this object after the document closes
// still holds valid memory; disconnected() is what reports the closing. Properties are not copied:
// each getter reads the model and each setter writes straight to it.
class PartObject : public HostObject {
 public:
  explicit PartObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&part_interface()};
    return list;
  }
  bool disconnected() const override { return doc_->closed(); }

  // Dereferences without a check. part_object makes these objects only for documents that have a
  // part, and that is what makes this valid.
  model::PartModel& part() { return *doc_->part(); }
  // To be called after a property has been written; the setters below change the model's fields
  // directly, and those writes do not mark the document by themselves.
  void changed() { doc_->mark_changed(); }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }

 private:
  std::shared_ptr<model::Document> doc_;
};

// The mass properties of the document's bodies when asked (ksMassInertiaParam): a snapshot, as the
// host's answer is. For an assembly they are summed over its placed components, each with its own
// part's density (geometry::placed_mass).
class MassPropertiesObject : public HostObject {
 public:
  // Takes the finished figures by value and keeps no link to the document, so later edits of the
  // model do not show; the client has to ask for the calculation again.
  explicit MassPropertiesObject(geometry::PlacedMass m) : m_(m) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&mass_properties_interface()};
    return list;
  }
  // The purely geometric part of the result, such as area, volume and centre. The mass is kept
  // beside it, because it also depends on density.
  const geometry::MassProperties& m() const { return m_.m; }
  // kg from mm³ and g/cm³.
  double mass() const { return m_.mass / 1e6; }
  // kg·mm² from mm^5 and g/cm³.
  double moment(double weighted_moment) const { return weighted_moment / 1e6; }

 private:
  geometry::PlacedMass m_;
};

// The base plane or axis the part's GetDefaultEntity gives for `code`, or nullopt.
std::optional<EntityKey> default_entity(int64_t code) {
  // The test and the subtraction rely on the three plane codes being consecutive, and likewise the
  // three axis codes. The index is the distance from the first code, so o3d_planeXOY gives plane 0
  // and o3d_axisOX gives axis 0.
  if (code >= k3d::o3d_planeXOY && code <= k3d::o3d_planeYOZ)
    return EntityKey{EntityKey::Kind::BasePlane, static_cast<int>(code - k3d::o3d_planeXOY), 0};
  if (code >= k3d::o3d_axisOX && code <= k3d::o3d_axisOZ)
    return EntityKey{EntityKey::Kind::BaseAxis, static_cast<int>(code - k3d::o3d_axisOX), 0};
  // GetDefaultEntity turns this into an empty reference and raises no error, whereas NewEntity
  // refuses a type it cannot make.
  return std::nullopt;
}

}  // namespace

const InterfaceDef& mass_properties_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksMassInertiaParam",
                   "Массо-центровочные характеристики детали (кг, мм), рассчитанные при запросе.");
    server::InterfaceBuilder<MassPropertiesObject> b(d);
    b.getter("F", "Площадь поверхности, мм².", [](MassPropertiesObject& o, Call&) { return Value(o.m().area); });
    // The six moments differ only in name, text and source field, so a table with a pointer to
    // member lets one loop register them all with the same unit conversion.
    struct Moment {
      const char* name;
      const char* doc;
      double geometry::MassProperties::*field;
    };
    static const Moment moments[] = {
        {"Jx", "Момент инерции относительно оси X через центр масс, кг·мм².", &geometry::MassProperties::jx},
        {"Jxy", "Центробежный момент инерции Jxy в осях через центр масс, кг·мм².", &geometry::MassProperties::jxy},
        {"Jxz", "Центробежный момент инерции Jxz в осях через центр масс, кг·мм².", &geometry::MassProperties::jxz},
        {"Jy", "Момент инерции относительно оси Y через центр масс, кг·мм².", &geometry::MassProperties::jy},
        {"Jyz", "Центробежный момент инерции Jyz в осях через центр масс, кг·мм².", &geometry::MassProperties::jyz},
        {"Jz", "Момент инерции относительно оси Z через центр масс, кг·мм².", &geometry::MassProperties::jz},
    };
    for (const auto& mo : moments) {
      // Copied out so that the getter captures the member pointer by value and not the loop
      // variable.
      auto field = mo.field;
      b.getter(mo.name, mo.doc, [field](MassPropertiesObject& o, Call&) { return Value(o.moment(o.m().*field)); });
    }
    // The one place where density enters the mass: a cube of 100 mm has 1e6 mm³, so at 7.8 g/cm³
    // the weighted sum is 7.8e6 and the answer is 7.8 kg.
    b.getter("m", "Масса, кг.", [](MassPropertiesObject& o, Call&) { return Value(o.mass()); });
    // Already in mm³, so it is returned without the division used for mass and moments.
    b.getter("v", "Объём, мм³.", [](MassPropertiesObject& o, Call&) { return Value(o.m().volume); });
    b.getter("xc", "Координата X центра масс, мм.", [](MassPropertiesObject& o, Call&) { return Value(o.m().centre.x); });
    b.getter("yc", "Координата Y центра масс, мм.", [](MassPropertiesObject& o, Call&) { return Value(o.m().centre.y); });
    b.getter("zc", "Координата Z центра масс, мм.", [](MassPropertiesObject& o, Call&) { return Value(o.m().centre.z); });
    return d;
  }();
  return def;
}

const InterfaceDef& part_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksPart", "Компонент трёхмерной модели (API5).");
    server::InterfaceBuilder<PartObject> b(d);
    b.method("CalcMassInertiaProperties", {"bitVector"},
             "Массо-центровочные характеристики тела детали (у сборки — всех её компонентов на их местах, "
             "каждого со своей плотностью); bitVector = 17 — масса в кг, длины в мм.",
             [](PartObject& o, Call& c) {
               // The argument is read and its value dropped: the answer is in kilograms and
               // millimetres whatever number is passed.
               c.int_arg(0, 17);
               std::shared_ptr<MassPropertiesObject> m;
               // A fault of the kernel while it integrates refuses the call, not the host, and so does an
               // integration past the kernel's budget (the parts are regenerated before, feature by feature).
               model::PlacedContent content = placed_content_noting_missing(*o.doc(), c);
               // Declared outside the guarded block because exceeded() is still asked after that
               // block has ended.
               geometry::KernelBudget budget;
               // A fault inside leaves m null and makes the guard return false. The object is
               // created only from a completed integration, so a partly filled one cannot reach
               // the client.
               bool measured = geometry::run_guarded([&] {
                 m = std::make_shared<MassPropertiesObject>(geometry::placed_mass(content.bodies));
               });
               // Going over the budget refuses the call even if a result was produced. When both
               // conditions hold, the budget code is the one reported, since it names the cause
               // more closely than the general one.
               if (!measured || budget.exceeded()) {
                 c.host().errors().refuse(budget.exceeded() ? errc::kKernelBudget : errc::kInvalidOperation);
                 return c.ref(nullptr);
               }
               return c.ref(m);
             },
             "ksMassInertiaParam");
    // Read-only here; density changes through SetMaterial, together with the material's name.
    b.getter("density", "Плотность материала, г/см³.",
             [](PartObject& o, Call&) { return Value(o.part().properties().density); });
    b.property(
        "marking", "Обозначение компонента.", [](PartObject& o, Call&) { return Value(o.part().properties().marking); },
        [](PartObject& o, Call&, const Value& v) {
          o.part().properties().marking = server::to_text(v);
          o.changed();
        });
    b.method("EntityCollection", {"objType"},
             "Объекты модели типа objType (o3d_...) в порядке создания: плоскости, оси, эскизы, операции; для "
             "o3d_face и o3d_edge — грани и рёбра тела в порядке их номеров.",
             [](PartObject& o, Call& c) {
               return c.ref(entity_collection_object(o.doc(), static_cast<int>(c.int_arg(0))));
             },
             "ksEntityCollection");
    b.method("GetDefaultEntity", {"objType"},
             "Базовая плоскость (o3d_planeXOY, o3d_planeXOZ, o3d_planeYOZ) или ось (o3d_axisOX, o3d_axisOY, "
             "o3d_axisOZ) детали; пусто для другого типа.",
             [](PartObject& o, Call& c) {
               // The optional separates an unknown code from a valid key, so entity_object is
               // called only for a base plane or axis.
               auto key = default_entity(c.int_arg(0));
               return c.ref(key ? entity_object(o.doc(), *key) : nullptr);
             },
             "ksEntity");
    b.method("GetGabarit", {"full", "allVisible"},
             "[ok, x1, y1, z1, x2, y2, z2]: точный габарит тела детали (у сборки — вместе с её компонентами; у "
             "компонента — в координатах сборки), мм. У детали без тела — ok и "
             "заведомо негодный габарит (1e+300 .. -1e+300).",
             [](PartObject& o, Call& c) {
               // Both flags are read and their values dropped; the box is computed the same way
               // for any combination.
               c.bool_arg(0, true);
               c.bool_arg(1, true);
               std::optional<geometry::Box> box;
               // Gathering the components and measuring share one guard, so a kernel fault in
               // either is refused in the same way.
               if (!geometry::run_guarded([&] {
                     // Only an assembly needs this step. Its return value is not used, as the box
                     // itself comes from document_box.
                     if (o.doc()->assembly()) placed_content_noting_missing(*o.doc(), c);
                     box = model::document_box(*o.doc());
                   })) {
                 // A failure still answers with seven elements, so a client may index the array
                 // before it looks at the flag. It differs from a part without a body, which
                 // answers true with the inverted box.
                 c.host().errors().refuse(errc::kInvalidOperation);
                 return Value(server::ValueArray{Value(false), Value(0.0), Value(0.0), Value(0.0), Value(0.0),
                                                 Value(0.0), Value(0.0)});
               }
               // Moves both corners by the component's placement: a box from (0, 0, 0) to (10, 20,
               // 30) placed at (100, 0, 0) becomes (100, 0, 0) to (110, 20, 30). A missing box is
               // left alone, so the marker values below stay exact.
               if (box) box = geometry::Box{box->min + o.doc()->placement(), box->max + o.doc()->placement()};
               // With min above max this cannot be taken for a real box, which lets a client
               // recognise a part without a body although the flag is true.
               geometry::Box b = box.value_or(geometry::Box{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}});
               return Value(server::ValueArray{Value(true), Value(b.min.x), Value(b.min.y), Value(b.min.z),
                                               Value(b.max.x), Value(b.max.y), Value(b.max.z)});
             });
    b.getter("fileName", "Файл, из которого компонент вставлен в сборку; пусто для главного компонента.",
             [](PartObject& o, Call& c) { return component_file_name(o.doc(), c); });
    // The component members pass the document and the call on to the assembly functions, which
    // work out the answer; nothing about the component's place is kept in this object.
    b.property(
        "fixedComponent", "Компонент зафиксирован в сборке (сопряжения его не сдвигают).",
        [](PartObject& o, Call& c) { return component_fixed(o.doc(), c); },
        [](PartObject& o, Call& c, const Value& v) { component_set_fixed(o.doc(), c, v); });
    b.method("GetPlacement", {}, "Положение компонента в сборке (ksPlacement).",
             [](PartObject& o, Call& c) { return component_get_placement(o.doc(), c); }, "ksPlacement");
    b.getter("material", "Наименование материала.",
             [](PartObject& o, Call&) { return Value(o.part().properties().material); });
    b.property(
        "name", "Наименование компонента.", [](PartObject& o, Call&) { return Value(o.part().properties().name); },
        [](PartObject& o, Call&, const Value& v) {
          o.part().properties().name = server::to_text(v);
          o.changed();
        });
    b.method("NewEntity", {"objType"},
             "Новый объект типа objType (плоскость, ось, эскиз, операция), ещё не построенный: задайте его "
             "параметры через GetDefinition() и постройте Create(). Пусто для типа, который нельзя создать.",
             [](PartObject& o, Call& c) {
               auto e = new_entity_object(o.doc(), static_cast<int>(c.int_arg(0)));
               // Refused explicitly, so that the empty reference returned next comes with an error
               // code.
               if (!e) c.host().errors().refuse(errc::kInvalidOperation);
               return c.ref(e);
             },
             "ksEntity");
    b.method("RebuildModel", {}, "Перестраивает модель компонента.", [](PartObject& o, Call&) {
      // The part's own features are regenerated first, so that assembly_rebuild starts from
      // current geometry. The method returns true whatever the two steps come to.
      o.part().regenerate();
      assembly_rebuild(o.doc());
      return Value(true);
    });
    b.method("SetMaterial", {"Name", "Density"},
             "Задаёт материал компонента: наименование и плотность (г/см³, больше нуля).",
             [](PartObject& o, Call& c) {
               std::string name = c.text_arg(0);
               double density = c.double_arg(1);
               // Written as a negated comparison so that NaN, which fails every comparison, is
               // refused together with zero and negatives. The upper limit also stops infinity;
               // 1e6 itself is still accepted.
               if (!(density > 0.0) || density > 1e6) {
                 c.host().errors().refuse(errc::kBadNumber);
                 return Value(false);
               }
               // Nothing is written until the density has passed, so a refused call leaves the old
               // name and density together.
               o.part().properties().material = std::move(name);
               o.part().properties().density = density;
               o.changed();
               return Value(true);
             });
    b.method("SetPlacement", {"placement"}, "Ставит компонент в положение placement (ksPlacement).",
             [](PartObject& o, Call& c) { return component_set_placement(o.doc(), c); });
    // Nothing is pending at this point: name, marking and SetMaterial have already written to the
    // model, so a client that calls this after them simply gets true.
    b.method("Update", {}, "Применяет изменённые свойства компонента.", [](PartObject&, Call&) { return Value(true); });
    b.method("UpdatePlacement", {}, "Применяет положение компонента.", [](PartObject&, Call&) { return Value(true); });
    b.method("VariableCollection", {},
             "Переменные детали: собственные (внешние) и переменные параметров операций (v<номер операции>_<номер "
             "параметра>).",
             [](PartObject& o, Call& c) { return c.ref(variable_collection_object(o.doc())); }, "ksVariableCollection");
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> part_object(const std::shared_ptr<model::Document>& doc) {
  // Checked before the cache is touched, so a null document never becomes a key and every
  // PartObject has a part behind it.
  if (!doc || !doc->part()) return nullptr;
  // Keyed by the document's address. A living PartObject holds its document, so that address
  // cannot pass to another document in the meantime.
  static server::FacadeCache<const model::Document*, PartObject> cache;
  return cache.get(doc.get(), [&] { return std::make_shared<PartObject>(doc); });
}

}  // namespace hostsim::api5
