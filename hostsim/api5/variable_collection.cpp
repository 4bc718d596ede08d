// SPDX-License-Identifier: MIT
// ksVariableCollection lists the variables as they are when it is asked (GetCount, GetByIndex,
// GetByName); each ksVariable reads its variable live, and assigning its value or expression acts as
// IVariable7's does: the expressions are evaluated again and the features that change are rebuilt by
// the next rebuild.
#include "api5/variable_collection.h"

#include <utility>

#include "automation/wire/wire.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "model/variables.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Gives automation clients live access to a part's variables without keeping a copy of them. Each
// operation builds a ModelVariables over the document's part and finds the variable again by its
// VariableRef. The collection hands out Variable5Object instances that hold the document and that
// reference, so they do not depend on the collection afterwards. Writes pass through change(),
// which either fails the call or marks the document changed. The document must have a part here,
// which variable_collection_object() checks before it creates a collection.
model::ModelVariables variables(const std::shared_ptr<model::Document>& doc) {
  return model::ModelVariables(*doc->part());
}

// Shares ownership of the document, which keeps it in memory but not open, and the variable can
// also disappear while a client holds this object. disconnected() covers both cases.
class Variable5Object : public server::HostObject {
 public:
  Variable5Object(std::shared_ptr<model::Document> doc, model::VariableRef ref)
      : doc_(std::move(doc)), ref_(std::move(ref)) {}
  const std::vector<const server::InterfaceDef*>& interfaces() const override {
    static const std::vector<const server::InterfaceDef*> list{&variable5_interface()};
    return list;
  }
  // The closed test comes first, so variables are not looked up in a closed document. A variable
  // that can no longer be found also counts as disconnected.
  bool disconnected() const override { return doc_->closed() || !variables(doc_).info(ref_); }

  // Requires the variable to exist, the condition disconnected() tests, because the optional is
  // dereferenced directly. Each call is a new lookup, so reading two properties makes two.
  model::VariableInfo info() const { return *variables(doc_).info(ref_); }
  // Applies `why = change(vars)`; a refusal sets the host's error state and fails the call.
  template <class F>
  void change(Call& c, F&& f) {
    model::ModelVariables vars = variables(doc_);
    // The callback returns an empty string on success and the reason for the refusal otherwise.
    std::string why = f(vars);
    if (!why.empty()) {
      // The host's error state has to be set before the throw, which leaves the function at once.
      c.host().errors().refuse(errc::kBadNumber, "Переменная не изменена: " + why);
      throw server::ComFailure(orvela::wire::E_INVALIDARG_, "Переменная не изменена: " + why);
    }
    // Reached only when the change was accepted, so a refused one does not mark the document.
    doc_->mark_changed();
  }
  const model::VariableRef& ref() const { return ref_; }

 private:
  std::shared_ptr<model::Document> doc_;
  model::VariableRef ref_;
};

// Holds only the document and no list of variables. An index is therefore good for the moment of
// the call: after variables are added or removed, it may select another one.
class VariableCollectionObject : public server::HostObject {
 public:
  explicit VariableCollectionObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}
  const std::vector<const server::InterfaceDef*>& interfaces() const override {
    static const std::vector<const server::InterfaceDef*> list{&variable_collection_interface()};
    return list;
  }
  bool disconnected() const override { return doc_->closed(); }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }

 private:
  std::shared_ptr<model::Document> doc_;
};

const server::InterfaceRegistration collection_registration(server::Api::Api5, &variable_collection_interface);
const server::InterfaceRegistration variable_registration(server::Api::Api5, &variable5_interface);

}  // namespace

const server::InterfaceDef& variable5_interface() {
  static const server::InterfaceDef def = [] {
    server::InterfaceDef d(server::Api::Api5, "ksVariable", "Параметрическая переменная модели (API5).");
    server::InterfaceBuilder<Variable5Object> b(d);
    b.property(
        "expression", "Выражение переменной; пусто, если задано только значение.",
        [](Variable5Object& o, Call&) { return Value(o.info().expression); },
        [](Variable5Object& o, Call& c, const Value& v) {
          // The conversion comes before change(), so a value that cannot be converted fails before
          // the model is touched. The lambda can capture the text by reference because change()
          // runs it before returning.
          std::string text = server::to_text(v);
          o.change(c, [&](model::ModelVariables& vars) { return vars.set_expression(o.ref(), text); });
        });
    b.getter("external", "Переменная внешняя.", [](Variable5Object& o, Call&) { return Value(o.info().external); });
    b.getter("name", "Имя переменной.", [](Variable5Object& o, Call&) { return Value(o.info().name); });
    b.property(
        "note", "Комментарий к переменной.", [](Variable5Object& o, Call&) { return Value(o.info().note); },
        [](Variable5Object& o, Call& c, const Value& v) {
          std::string text = server::to_text(v);
          o.change(c, [&](model::ModelVariables& vars) {
            vars.set_note(o.ref(), text);
            // Setting a note reports no refusal, so an empty string is returned to tell change()
            // that it succeeded.
            return std::string();
          });
        });
    b.property(
        "value", "Значение переменной.", [](Variable5Object& o, Call&) { return Value(o.info().value); },
        [](Variable5Object& o, Call& c, const Value& v) {
          double value = server::to_double(v);
          // The string from set_value goes straight to change(): empty accepts the value, anything
          // else becomes the error text.
          o.change(c, [&](model::ModelVariables& vars) { return vars.set_value(o.ref(), value); });
        });
    return d;
  }();
  return def;
}

const server::InterfaceDef& variable_collection_interface() {
  static const server::InterfaceDef def = [] {
    server::InterfaceDef d(server::Api::Api5, "ksVariableCollection",
                           "Переменные детали: собственные, затем переменные операций в порядке дерева.");
    server::InterfaceBuilder<VariableCollectionObject> b(d);
    b.method("GetByIndex", {"index"}, "Переменная с номером index (с нуля) или пусто.",
             [](VariableCollectionObject& o, Call& c) {
               auto refs = variables(o.doc()).all();
               int64_t i = c.int_arg(0);
               // Tested as signed numbers before the cast to size_t, where -1 would turn into a
               // huge index. With 3 variables, 0 to 2 give an object, while -1 and 3 give an empty
               // value.
               if (i < 0 || i >= static_cast<int64_t>(refs.size())) return Value();
               // A new object is made on each call, so asking twice for one index gives two
               // objects that refer to the same variable.
               return c.ref(std::make_shared<Variable5Object>(o.doc(), refs[static_cast<size_t>(i)]));
             },
             "ksVariable");
    b.method("GetByName", {"name"}, "Переменная с именем name (с учётом регистра) или пусто.",
             [](VariableCollectionObject& o, Call& c) {
               // The name is used only for this lookup. The object returned keeps the reference
               // that was found and not the name.
               auto ref = variables(o.doc()).find(c.text_arg(0));
               if (!ref) return Value();
               return c.ref(std::make_shared<Variable5Object>(o.doc(), *ref));
             },
             "ksVariable");
    b.method("GetCount", {}, "Число переменных.", [](VariableCollectionObject& o, Call&) {
      return Value(static_cast<int64_t>(variables(o.doc()).all().size()));
    });
    return d;
  }();
  return def;
}

std::shared_ptr<server::HostObject> variable_collection_object(const std::shared_ptr<model::Document>& doc) {
  // Null is returned for a missing document or one without a part, because variables()
  // dereferences both.
  if (!doc || !doc->part()) return nullptr;
  return std::make_shared<VariableCollectionObject>(doc);
}

}  // namespace hostsim::api5
