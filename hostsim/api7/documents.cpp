// SPDX-License-Identifier: MIT
// IDocuments: the documents open in the host, in the order they were opened.
#include "api7/api7.h"
#include "app/host.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Gives access to the host's document list without keeping a copy of it. Count and Item read the
// list afresh on each call, so an index is good only until the list changes. Add and Open leave
// the work to the host and pass its result through document_object(), which turns a null document
// into a null object.
class DocumentsObject : public HostObject {
 public:
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&documents_interface()};
    return list;
  }
};

}  // namespace

const InterfaceDef& documents_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IDocuments", "Коллекция открытых документов.");
    server::InterfaceBuilder<DocumentsObject> b(d);
    b.method("Add", {"DocType", "Visible"},
             "Создаёт новый документ типа DocType (1 чертёж, 2 фрагмент, 3 спецификация, 4 деталь, 5 сборка, "
             "6 текстовый документ) и делает его активным; пусто при ошибке.",
             [](DocumentsObject&, Call& c) {
               // Visible falls back to True when it is not given. DocType goes to the host as the
               // raw number.
               return c.ref(document_object(c.host().add_document(c.int_arg(0), c.bool_arg(1, true))));
             },
             "IKompasDocument");
    b.getter("Count", "Число открытых документов.",
             [](DocumentsObject&, Call& c) { return Value(static_cast<int64_t>(c.host().documents().size())); });
    b.method("Item", {"Index"}, "Документ с номером Index (с нуля) или пусто.",
             [](DocumentsObject&, Call& c) {
               int64_t i = c.int_arg(0);
               const auto& docs = c.host().documents();
               // The range is tested while the index is still signed; cast first, -1 would become
               // a huge size_t. With three documents open, 0 to 2 are found and 3 gives an empty
               // value.
               if (i < 0 || i >= static_cast<int64_t>(docs.size())) return Value();
               return c.ref(document_object(docs[static_cast<size_t>(i)]));
             },
             "IKompasDocument");
    b.method("Open", {"PathName", "Visible", "ReadOnly"},
             "Открывает документ из файла и делает его активным; уже открытый из этого файла документ "
             "становится активным. Пусто при ошибке (причина — в KompasError).",
             [](DocumentsObject&, Call& c) {
               // Without the optional arguments a document opens visible and writable.
               return c.ref(document_object(
                   c.host().open_document(c.text_arg(0), c.bool_arg(1, true), c.bool_arg(2, false))));
             },
             "IKompasDocument");
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> documents_object() {
  static const auto obj = std::make_shared<DocumentsObject>();
  return obj;
}

}  // namespace hostsim::api7
