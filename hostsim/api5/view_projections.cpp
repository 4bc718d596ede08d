// SPDX-License-Identifier: MIT
// ksViewProjectionCollection and ksViewProjection: the standard view projections of a 3D document
// (ksDocument3D.GetViewProjectionCollection). GetByIndex takes the projection's ksVP* code; SetCurrent
// shows the document in that projection (render/view_basis.h says how each one is oriented).
#include <utility>

#include "api5/api5.h"
#include "render/view_basis.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Lets a client list the standard projections of a 3D document and switch its view to one of them.
// The collection stores no projections: GetByIndex checks a code and creates a ProjectionObject
// for it, and SetCurrent on that object writes the code into the document's view state. The
// projection and the scheme are both kept in that view state, so they are shared by the objects
// made for the same document. Both classes report themselves disconnected once the document is
// closed.
class ProjectionsObject : public HostObject {
 public:
  explicit ProjectionsObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&view_projection_collection_interface()};
    return list;
  }
  bool disconnected() const override { return doc_->closed(); }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }

 private:
  std::shared_ptr<model::Document> doc_;
};

// Pairs a document with one projection code that stays fixed for the object's life. The
// constructor does not check the code; GetByIndex has done so before it creates the object.
class ProjectionObject : public HostObject {
 public:
  ProjectionObject(std::shared_ptr<model::Document> doc, int code) : doc_(std::move(doc)), code_(code) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&view_projection_interface()};
    return list;
  }
  bool disconnected() const override { return doc_->closed(); }
  // Overwrites a single field of the document's view, so the last projection made current is the
  // one in force.
  void make_current() { doc_->view().projection = code_; }

 private:
  std::shared_ptr<model::Document> doc_;
  int code_;
};

// Serves both as the result of GetCount and as the highest code GetByIndex accepts. That works
// only while the codes run from 1 without gaps.
constexpr int kProjectionCount = 8;  // ksVPFront (1) .. ksVPDimetric (8)

}  // namespace

const InterfaceDef& view_projection_collection_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksViewProjectionCollection", "Стандартные проекции вида 3D-документа.");
    server::InterfaceBuilder<ProjectionsObject> b(d);
    // The index is the projection code and starts at 1, unlike the zero-based index of
    // ksVariableCollection. A client walks from 1 to GetCount() inclusive, and 0 gives an empty
    // value.
    b.method("GetByIndex", {"index"},
             "Проекция с кодом index: ksVPFront 1, ksVPRear 2, ksVPUp 3, ksVPDown 4, ksVPLeft 5, ksVPRight 6, "
             "ksVPIsometric 7, ksVPDimetric 8. Пусто для другого кода.",
             [](ProjectionsObject& o, Call& c) {
               int64_t code = c.int_arg(0);
               // The range is tested on the 64-bit value before it is narrowed. With a 32-bit int,
               // 4294967297 would otherwise become 1 and pass for the front view. view_basis()
               // must then also know the code.
               if (code < 1 || code > kProjectionCount || !render::view_basis(static_cast<int>(code))) return Value();
               // The projection gets its own share of the document, so it remains usable after the
               // client releases the collection.
               return c.ref(std::make_shared<ProjectionObject>(o.doc(), static_cast<int>(code)));
             },
             "ksViewProjection");
    b.method("GetCount", {}, "Число проекций.", [](ProjectionsObject&, Call&) { return Value(kProjectionCount); });
    // The collection holds no list that could go stale, so there is nothing to reload and the call
    // simply succeeds.
    b.method("refresh", {}, "Обновляет коллекцию по схеме проекций.", [](ProjectionsObject&, Call&) { return Value(true); });
    b.property(
        "viewProjectionScheme", "Схема проекций: ksVPSZAxonometric (1) — аксонометрия.",
        [](ProjectionsObject& o, Call&) { return Value(static_cast<int64_t>(o.doc()->view().projection_scheme)); },
        [](ProjectionsObject& o, Call&, const Value& v) {
          // The fraction is dropped, so 1.9 is stored as 1. The scheme does not affect which codes
          // GetByIndex accepts.
          o.doc()->view().projection_scheme = static_cast<int>(server::to_double(v));
        });
    return d;
  }();
  return def;
}

const InterfaceDef& view_projection_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksViewProjection", "Стандартная проекция вида.");
    server::InterfaceBuilder<ProjectionObject> b(d);
    b.method("SetCurrent", {}, "Показывает документ в этой проекции.", [](ProjectionObject& o, Call&) {
      o.make_current();
      return Value(true);
    });
    return d;
  }();
  return def;
}

// The document must not be null, since disconnected() dereferences it without a test.
std::shared_ptr<HostObject> view_projections_object(const std::shared_ptr<model::Document>& doc) {
  return std::make_shared<ProjectionsObject>(doc);
}

}  // namespace hostsim::api5
