// SPDX-License-Identifier: MIT
// ksPart: the top part of a 3D document through API5: its name, designation and material, and the
// rebuilding of its model.
#include <utility>

#include "api5/api5.h"
#include "core/error_codes.h"
#include "core/host.h"
#include "server/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

class PartObject : public HostObject {
 public:
  explicit PartObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&part_interface()};
    return list;
  }
  bool disconnected() const override { return doc_->closed(); }

  model::PartModel& part() { return *doc_->part(); }
  void changed() { doc_->mark_changed(); }

 private:
  std::shared_ptr<model::Document> doc_;
};

}  // namespace

const InterfaceDef& part_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksPart", "Компонент трёхмерной модели (API5).");
    server::InterfaceBuilder<PartObject> b(d);
    b.getter("density", "Плотность материала, г/см³.",
             [](PartObject& o, Call&) { return Value(o.part().properties().density); });
    b.property(
        "marking", "Обозначение компонента.", [](PartObject& o, Call&) { return Value(o.part().properties().marking); },
        [](PartObject& o, Call&, const Value& v) {
          o.part().properties().marking = server::to_text(v);
          o.changed();
        });
    b.getter("material", "Наименование материала.",
             [](PartObject& o, Call&) { return Value(o.part().properties().material); });
    b.property(
        "name", "Наименование компонента.", [](PartObject& o, Call&) { return Value(o.part().properties().name); },
        [](PartObject& o, Call&, const Value& v) {
          o.part().properties().name = server::to_text(v);
          o.changed();
        });
    b.method("RebuildModel", {}, "Перестраивает модель компонента.", [](PartObject& o, Call&) {
      o.part().regenerate();
      return Value(true);
    });
    b.method("SetMaterial", {"Name", "Density"},
             "Задаёт материал компонента: наименование и плотность (г/см³, больше нуля).",
             [](PartObject& o, Call& c) {
               std::string name = c.text_arg(0);
               double density = c.double_arg(1);
               if (!(density > 0.0) || density > 1e6) {
                 c.host().errors().refuse(errc::kBadNumber);
                 return Value(false);
               }
               o.part().properties().material = std::move(name);
               o.part().properties().density = density;
               o.changed();
               return Value(true);
             });
    b.method("Update", {}, "Применяет изменённые свойства компонента.", [](PartObject&, Call&) { return Value(true); });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> part_object(const std::shared_ptr<model::Document>& doc) {
  if (!doc || !doc->part()) return nullptr;
  static server::FacadeCache<const model::Document*, PartObject> cache;
  return cache.get(doc.get(), [&] { return std::make_shared<PartObject>(doc); });
}

}  // namespace hostsim::api5
