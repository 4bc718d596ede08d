// SPDX-License-Identifier: MIT
// IVariable7. Assigning a value or an expression re-evaluates the model's expressions at once and marks
// the features whose parameters changed, so the next rebuild (RebuildDocument, RebuildModel, or any
// read of the body) regenerates what depends on the variable. A refused expression fails the
// assignment with the host's reason and changes nothing.
#include "api7/variable.h"

#include <utility>

#include "automation/wire/wire.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Shows one model variable to automation clients as a live object. It keeps the document and a
// reference to the variable but none of its data, so a getter asks the part's variables for the
// current state. Setters use the same path: a reason returned by the model ends the call through
// refuse(), and success marks the document as changed. The getters dereference info() directly, so
// they count on disconnected() having answered false beforehand.
class VariableObject : public server::HostObject {
 public:
  VariableObject(std::shared_ptr<model::Document> doc, model::VariableRef ref)
      : doc_(std::move(doc)), ref_(std::move(ref)) {}
  const std::vector<const server::InterfaceDef*>& interfaces() const override {
    static const std::vector<const server::InterfaceDef*> list{&variable_interface()};
    return list;
  }
  // A closed document is recognised first, so its part is not touched. The const_cast is needed
  // because info() and variables() are not const.
  bool disconnected() const override { return doc_->closed() || !const_cast<VariableObject*>(this)->info(); }

  // A temporary over the part, made for each call. It dereferences part(), whose presence
  // variable_object() tests before creating this object.
  model::ModelVariables variables() { return model::ModelVariables(*doc_->part()); }
  std::optional<model::VariableInfo> info() { return variables().info(ref_); }
  const model::VariableRef& ref() const { return ref_; }
  void changed() { doc_->mark_changed(); }

 private:
  std::shared_ptr<model::Document> doc_;
  model::VariableRef ref_;
};

// A refused assignment: the host's error state says why, and the call fails with it.
[[noreturn]] void refuse(Call& c, const std::string& why) {
  // The error state has to be set before the throw. The client can then find the same reason in
  // the failed call and in the host's last error.
  c.host().errors().refuse(errc::kBadNumber, "Переменная не изменена: " + why);
  throw server::ComFailure(orvela::wire::E_INVALIDARG_, "Переменная не изменена: " + why);
}

const server::InterfaceRegistration registration(server::Api::Api7, &variable_interface);

}  // namespace

const server::InterfaceDef& variable_interface() {
  static const server::InterfaceDef def = [] {
    server::InterfaceDef d(server::Api::Api7, "IVariable7", "Параметрическая переменная модели.");
    server::InterfaceBuilder<VariableObject> b(d);
    b.property(
        "Expression", "Выражение (формула) переменной; пусто, если задано только значение.",
        [](VariableObject& o, Call&) { return Value(o.info()->expression); },
        [](VariableObject& o, Call& c, const Value& v) {
          // A non-empty text means that the expression was refused. refuse() does not return, so
          // the document is marked as changed only after an accepted expression.
          std::string why = o.variables().set_expression(o.ref(), server::to_text(v));
          if (!why.empty()) refuse(c, why);
          o.changed();
        });
    b.getter("External", "Переменная внешняя (видна сборке).",
             [](VariableObject& o, Call&) { return Value(o.info()->external); });
    b.getter("Name", "Имя переменной.", [](VariableObject& o, Call&) { return Value(o.info()->name); });
    b.property(
        "Note", "Комментарий к переменной.", [](VariableObject& o, Call&) { return Value(o.info()->note); },
        [](VariableObject& o, Call&, const Value& v) {
          // Setting a note gives back no reason to test, so the change is marked straight away.
          o.variables().set_note(o.ref(), server::to_text(v));
          o.changed();
        });
    b.getter("ParameterNote", "Что означает параметр операции, с которым связана переменная.",
             [](VariableObject& o, Call&) { return Value(o.info()->parameter_note); });
    b.getter("ReadOnly", "Переменная только для чтения.", [](VariableObject&, Call&) { return Value(false); });
    b.property(
        "Value", "Значение переменной (у переменной с выражением — вычисленное).",
        [](VariableObject& o, Call&) { return Value(o.info()->value); },
        [](VariableObject& o, Call& c, const Value& v) {
          std::string why = o.variables().set_value(o.ref(), server::to_double(v));
          if (!why.empty()) refuse(c, why);
          o.changed();
        });
    return d;
  }();
  return def;
}

std::shared_ptr<server::HostObject> variable_object(const std::shared_ptr<model::Document>& doc,
                                                    const model::VariableRef& ref) {
  // Null when there is no document or it has no part. The reference itself is not tested: if it
  // matches no variable, the object is still created and reports itself as disconnected.
  if (!doc || !doc->part()) return nullptr;
  return std::make_shared<VariableObject>(doc, ref);
}

}  // namespace hostsim::api7
