// SPDX-License-Identifier: MIT
// IKompasDocument and its 3D and 2D forms: one open document. Part and assembly documents are offered
// as IKompasDocument3D, drawings and fragments as IKompasDocument2D, specifications and text documents
// as IKompasDocument alone; each offers IKompasDocument as well.
#include <utility>

#include "api7/api7.h"
#include "api7/drawing.h"
#include "app/host.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Wraps one model document for API7 and chooses the interfaces it offers by the document's kind.
// The three definitions below bind their lambdas to this one class: plain reads go to the model,
// while activating, saving and closing go through the host, and nested objects come from their own
// factory functions. document_object() is the way in and caches wrappers by document. A wrapper
// shares ownership of its document, so it can still report that the document was closed.
class DocumentObject : public HostObject {
 public:
  explicit DocumentObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}

  // The lists are static and shared by all wrappers, since they depend on the kind alone. The 3D
  // members count on this choice: RebuildDocument dereferences part() without a test, so a kind
  // that has no part must not be given d3.
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> d3{&document3d_interface(), &document_interface()};
    static const std::vector<const InterfaceDef*> d2{&document2d_interface(), &document_interface()};
    static const std::vector<const InterfaceDef*> plain{&document_interface()};
    switch (doc_->kind()) {
      case model::DocumentKind::Part:
      case model::DocumentKind::Assembly: return d3;
      case model::DocumentKind::Drawing:
      case model::DocumentKind::Fragment: return d2;
      default: return plain;
    }
  }
  // Asked of the model each time rather than stored, so a wrapper that a client still holds turns
  // disconnected once the document closes, with nobody having to notify it.
  bool disconnected() const override { return doc_->closed(); }

  model::Document& doc() { return *doc_; }
  const std::shared_ptr<model::Document>& shared() const { return doc_; }

 private:
  std::shared_ptr<model::Document> doc_;
};

}  // namespace

const InterfaceDef& document_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IKompasDocument", "Документ КОМПАС-3D.");
    server::InterfaceBuilder<DocumentObject> b(d);
    // The getter compares shared pointers, so it is True only for the very same document object,
    // not for one with an equal name or path. Assigning False leaves the active document as it is.
    b.property(
        "Active", "Документ активен; присвоение True делает его активным.",
        [](DocumentObject& o, Call& c) { return Value(c.host().active_document() == o.shared()); },
        [](DocumentObject& o, Call& c, const Value& v) {
          if (server::to_bool(v)) c.host().activate(o.shared());
        });
    b.getter("Changed", "В документе есть несохранённые изменения.",
             [](DocumentObject& o, Call&) { return Value(o.doc().changed()); });
    // Any nonzero Options is passed to the host as a request to save, so 2 acts like 1. The host's
    // result is returned unchanged.
    b.method("Close", {"Options"},
             "Закрывает документ: Options = 1 — сохранив изменения в его файл, 0 — без сохранения. False, если "
             "сохранить не удалось (документ тогда остаётся открытым).",
             [](DocumentObject& o, Call& c) { return Value(c.host().close_document(o.shared(), c.int_arg(0) != 0)); });
    b.getter("DocumentFrames", "Окна документа.",
             [](DocumentObject& o, Call& c) { return c.ref(document_frames_object(o.shared())); }, "IDocumentFrames");
    b.getter("DocumentType",
             "Тип документа: 1 чертёж, 2 фрагмент, 3 спецификация, 4 деталь, 5 сборка, 6 текстовый документ.",
             [](DocumentObject& o, Call&) { return Value(model::document_type_code(o.doc().kind())); });
    b.getter("LayoutSheets", "Листы оформления графического документа; пусто у других документов.",
             [](DocumentObject& o, Call& c) { return c.ref(layout_sheets_object(o.shared())); }, "ILayoutSheets");
    b.getter("Name", "Имя документа: имя файла, у несохранённого — заголовок окна.",
             [](DocumentObject& o, Call&) { return Value(o.doc().name()); });
    b.getter("PathName", "Полный путь файла документа, пусто у несохранённого.",
             [](DocumentObject& o, Call&) { return Value(o.doc().path()); });
    b.method("Save", {}, "Сохраняет документ в его файл.",
             [](DocumentObject& o, Call& c) { return Value(c.host().save_document(o.doc())); });
    b.method("SaveAs", {"PathName"}, "Сохраняет документ в файл PathName, который становится файлом документа.",
             [](DocumentObject& o, Call& c) { return Value(c.host().save_document_as(o.doc(), c.text_arg(0))); });
    return d;
  }();
  return def;
}

// Naming document_interface() as the base completes that definition before this one is built. The
// dependency must stay one-way: a call back from there would re-enter a static that is still being
// initialised.
const InterfaceDef& document3d_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IKompasDocument3D", "Трёхмерный документ: деталь или сборка.",
                   &document_interface());
    server::InterfaceBuilder<DocumentObject> b(d);
    b.method("RebuildDocument", {}, "Перестраивает модель документа.", [](DocumentObject& o, Call&) {
      o.doc().part()->regenerate();
      return Value(true);
    });
    // Feature id 0 stands for the top part itself, not for an entry of the history.
    b.getter("TopPart", "Главный компонент документа (деталь или сборка верхнего уровня).",
             [](DocumentObject& o, Call& c) { return c.ref(feature_object(o.shared(), 0)); }, "IPart7");
    return d;
  }();
  return def;
}

const InterfaceDef& document2d_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IKompasDocument2D", "Графический документ: чертёж или фрагмент.",
                   &document_interface());
    server::InterfaceBuilder<DocumentObject> b(d);
    b.getter("ViewsAndLayersManager", "Виды и слои документа.",
             [](DocumentObject& o, Call& c) { return c.ref(views_manager_object(o.shared())); },
             "IViewsAndLayersManager");
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> document_object(const std::shared_ptr<model::Document>& doc) {
  // Lets callers hand over the host's result untested, such as the active document when there is
  // none.
  if (!doc) return nullptr;
  // The key is the document's raw address. While a wrapper exists it keeps its document alive, so
  // that address cannot pass to another document in the meantime.
  static server::FacadeCache<const model::Document*, DocumentObject> cache;
  return cache.get(doc.get(), [&] { return std::make_shared<DocumentObject>(doc); });
}

}  // namespace hostsim::api7
